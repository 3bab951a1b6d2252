/*
 * Reads the reference host's registry store through the handle-based calls that plugins use. The
 * fixture writes keys and values straight into the store; the tests then open keys, query values
 * and close handles, and compare error codes, sizes and bytes. Keys can also be removed, or placed
 * by the host's own settings, and are then looked up in the store directly. The last test runs
 * with no host installed, to pin down the answers given then.
 */
#include "host/sdk/kv_registry.h"

#include "host/sdk/kv_automation.h"
#include "refhost/reference_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kvoc::RegistryRoot;

// The test framework builds a new fixture for each test, so each gets its own scoped host, filled
// by SetUp before the body runs. A test may therefore remove keys or change the root key freely.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry().SetString(RegistryRoot::CurrentUser, kKey, L"Path", L"/a;/b", REG_SZ);
        // The four bytes are the number 7 with its low byte first, which is why the read test
        // looks for 7 in count[0].
        Registry().SetValue(RegistryRoot::CurrentUser, kKey, L"Count", {REG_DWORD, {7, 0, 0, 0}});
        // A key without values, and present under this root only, so that opening it shows that a
        // key needs no value to exist.
        Registry().AddKey(RegistryRoot::LocalMachine, L"Software\\Empty");
    }
    kvoc::refhost::Registry& Registry() { return host_->RegistryStore(); }

    static constexpr const wchar_t* kKey = L"Software\\Test\\Settings";
    kvoc::refhost::ScopedReferenceHost host_;
};

TEST_F(RegistryTest, KeysOpenIgnoringCaseAndEmptyComponents) {
    // Doubled and trailing backslashes make empty components, which are skipped. Software\Test was
    // never added by itself and exists because Settings lies below it. An empty path opens the
    // root.
    const wchar_t* const found[] = {L"Software\\Test\\Settings", L"SOFTWARE\\test\\settings\\",
                                    L"Software\\\\Test\\Settings", L"Software\\Test", L""};
    for (const wchar_t* path : found) {
        HKEY key = nullptr;
        ASSERT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS)
            << path;
        EXPECT_NE(key, nullptr) << path;
        EXPECT_EQ(kvRegCloseKey(key), ERROR_SUCCESS) << path;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a made-up handle, to see a failed open clear it
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{1234});
    EXPECT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Other", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Each root is a tree of its own.
    EXPECT_EQ(kvRegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(kvRegOpenKeyEx(HKEY_LOCAL_MACHINE, L"software\\empty", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    kvRegCloseKey(key);
    // With nowhere to put the handle the call is refused, even though the key exists.
    EXPECT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, AKeyBelowAnOpenKeyOpensFromIt) {
    HKEY parent = nullptr;
    HKEY child = nullptr;
    ASSERT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Test", 0, KEY_READ, &parent),
              ERROR_SUCCESS);
    ASSERT_EQ(kvRegOpenKeyEx(parent, L"Settings", 0, KEY_READ, &child), ERROR_SUCCESS);
    EXPECT_NE(child, parent);
    DWORD size = 0;
    // Asking for the size alone is enough to show that the child is the Settings key: the parent
    // has no such value.
    EXPECT_EQ(kvRegGetValue(child, L"count", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    // The parent is closed first on purpose: the child's handle is independent of it and must
    // still close with success.
    EXPECT_EQ(kvRegCloseKey(parent), ERROR_SUCCESS);
    EXPECT_EQ(kvRegCloseKey(child), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesComeBackAsStoredAndOnlyWhenTheyFit) {
    HKEY key = nullptr;
    ASSERT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Sizes are in bytes and include the terminator, so the number depends on the platform: 24
    // where wchar_t has 4 bytes, 12 where it has 2.
    const DWORD stringBytes = 6 * sizeof(wchar_t); // "/a;/b" and its terminator

    DWORD type = REG_NONE;
    DWORD size = 0;
    // A null buffer asks for type and size only, so a size of 0 going in is no error.
    EXPECT_EQ(kvRegGetValue(key, L"PATH", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, stringBytes);

    wchar_t text[8] = L"xxxxxxx";
    // Room for the five characters but not for the terminator. A string cut short would be a trap
    // for the caller, so nothing is written and the size needed comes back.
    size = 5 * sizeof(wchar_t);
    EXPECT_EQ(kvRegGetValue(key, L"Path", &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, stringBytes);
    EXPECT_EQ(std::wstring(text), L"xxxxxxx"); // untouched

    // The size goes in as the capacity and comes out as the bytes needed or used, so it is set
    // again before a call that passes a buffer.
    size = sizeof text;
    ASSERT_EQ(kvRegGetValue(key, L"Path", &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, stringBytes);
    EXPECT_EQ(std::wstring(text), L"/a;/b");

    BYTE count[8] = {};
    size = sizeof count;
    ASSERT_EQ(kvRegGetValue(key, L"Count", &type, count, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(count[0], 7);

    EXPECT_EQ(kvRegGetValue(key, L"Missing", &type, count, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size has no known capacity, so the call is refused.
    EXPECT_EQ(kvRegGetValue(key, L"Path", &type, count, nullptr), ERROR_INVALID_PARAMETER);
    kvRegCloseKey(key);
}

TEST_F(RegistryTest, ClosedAndMadeUpHandlesAreRefusedWithoutBeingFollowed) {
    HKEY key = nullptr;
    ASSERT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(kvRegCloseKey(key), ERROR_SUCCESS);
    DWORD size = 0;
    HKEY child = nullptr;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle never issued, on purpose
    const HKEY madeUp = reinterpret_cast<HKEY>(std::uintptr_t{0xDEADBEEF});
    // A closed handle, one never issued and null must all get the same answer from each call. No
    // open succeeds inside the loop, so the closed handle's value cannot be given out again
    // meanwhile.
    for (const HKEY bad : {key, madeUp, static_cast<HKEY>(nullptr)}) {
        EXPECT_EQ(kvRegGetValue(bad, L"Path", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(kvRegOpenKeyEx(bad, L"", 0, KEY_READ, &child), ERROR_INVALID_HANDLE);
        EXPECT_EQ(kvRegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(kvRegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS); // roots ignore closing
}

TEST_F(RegistryTest, RemovingAKeyRemovesWhatIsBelowIt) {
    EXPECT_TRUE(Registry().RemoveKey(RegistryRoot::CurrentUser, L"software\\TEST"));
    EXPECT_FALSE(Registry().KeyExists(RegistryRoot::CurrentUser, kKey));
    EXPECT_FALSE(Registry().Value(RegistryRoot::CurrentUser, kKey, L"Path"));
    // The first removal, in another case, already took this key, so a second finds nothing to
    // remove.
    EXPECT_FALSE(Registry().RemoveKey(RegistryRoot::CurrentUser, L"Software\\Test"));
    // "Software\TestMore" is no key below "Software\Test".
    Registry().AddKey(RegistryRoot::CurrentUser, L"Software\\TestMore");
    // Software\Test is a prefix of the other key's text; comparing text without regard to
    // component ends would remove the wrong key.
    EXPECT_FALSE(Registry().RemoveKey(RegistryRoot::CurrentUser, L"Software\\Test"));
    EXPECT_TRUE(Registry().KeyExists(RegistryRoot::CurrentUser, L"Software\\TestMore"));
}

TEST_F(RegistryTest, TheProductRootKeyAndProfileSearchPathsAreTheHosts) {
    EXPECT_EQ(kvdbHostApplicationServices()->getRegistryProductRootKey(),
              L"Software\\KvOc\\ReferenceHost\\R1");
    host_->SetRegistryProductRootKey(L"Software\\Other\\R2");
    EXPECT_EQ(kvdbHostApplicationServices()->getRegistryProductRootKey(), L"Software\\Other\\R2");
    // Set after the root key was changed, because the value is stored below the root key in force:
    // Software\Other\R2, then Profiles, the profile's name and Project Settings.
    host_->SetProfileSearchPath(L"Metric", L"/schemas", REG_EXPAND_SZ);
    const auto value = Registry().Value(RegistryRoot::CurrentUser,
                                        L"Software\\Other\\R2\\Profiles\\Metric\\Project Settings",
                                        L"RefSearchPath");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, REG_EXPAND_SZ);
    // Eight characters and the terminator. This must hold before the next line, which reads the
    // bytes as a null-terminated string and would otherwise run past them.
    ASSERT_EQ(value->data.size(), 9 * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(value->data.data())), L"/schemas");
}

TEST(RegistryDefaults, WithoutAHostThereIsNoKeyAndNoRootKey) {
    // Installing returns the services that were there before; they are put back at the end so that
    // later tests are not left without them.
    kvoc::HostServices* const before = kvoc::InstallHostServices(nullptr);
    HKEY key = nullptr;
    EXPECT_EQ(kvRegOpenKeyEx(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(kvdbHostApplicationServices()->getRegistryProductRootKey(), L"");
    kvoc::InstallHostServices(before);
}

} // namespace
