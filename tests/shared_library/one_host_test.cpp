// A program built as an embedding host is: linked with the shared library
// and the reference host, no component beside them. The reference host
// installs its services and registers its colour class through the shared
// library's exports, so the library's own functions must see that one host
// and that one class registry, not copies of their own.
#include "KvOcSchemaUtil.h"
#include "host/sdk/kv_color.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

namespace {

// The reference host's colour book colour that no built-in default knows.
Korv::ErrorStatus SignalRed(KvCmColor& color) {
    return kvcmGetColorFromColorBookName(L"Reference Basics", L"Signal Red", color);
}

TEST(OneHostTest, TheLibrarySeesTheServicesTheReferenceHostInstalled) {
    {
        kvoc::refhost::ScopedReferenceHost host;
        ASSERT_TRUE(kvoc::HostServicesInstalled());
        EXPECT_EQ(&kvoc::InstalledHostServices(), &host.host());

        KvCmColor color;
        ASSERT_EQ(SignalRed(color), Korv::eOk);
        EXPECT_EQ(color.red(), 204);
        EXPECT_EQ(color.bookName(), L"Reference Basics");
    }
    // Gone with the host: the library is back on its built-in defaults.
    EXPECT_FALSE(kvoc::HostServicesInstalled());
    KvCmColor color;
    EXPECT_NE(SignalRed(color), Korv::eOk);
}

// CoCreateInstance of the automation colour class, through the library.
HRESULT CreateColorObject() {
    IUnknown* object = nullptr;
    const HRESULT result = CoCreateInstance(CLSID_KvCmColorObject, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IUnknown, reinterpret_cast<void**>(&object));
    if (object)
        object->Release();
    return result;
}

TEST(OneHostTest, TheLibraryCreatesTheClassTheReferenceHostRegistered) {
    {
        kvoc::refhost::ScopedReferenceHost host;
        EXPECT_EQ(CreateColorObject(), S_OK);
    }
    EXPECT_NE(CreateColorObject(), S_OK);
}

} // namespace
