// Test support for the OLE Automation tests: an object that counts its
// references without ever deleting itself, so a test can see each AddRef and
// Release that VARIANT, SAFEARRAY and ComPtr code makes.
#pragma once

#include "platform/oleauto.h"

namespace kvoc::test {

// Answers IUnknown always and IDispatch only when offersDispatch is set.
// Lives on the test's stack; references counts the ones taken by others on
// top of the test's own.
class CountingObject : public IDispatch {
public:
    explicit CountingObject(bool offersDispatch = true) : offersDispatch_(offersDispatch) {}

    ULONG references = 1;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown)
            *object = static_cast<IUnknown*>(this);
        else if (riid == IID_IDispatch && offersDispatch_)
            *object = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        ++references;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    bool offersDispatch_;
};

} // namespace kvoc::test
