// Helpers for writing and holding COM objects: interface ids by type, a base
// class that implements IUnknown for a set of interfaces, and a counted
// smart pointer.
//
// ComObject<I1, I2...> answers QueryInterface for IUnknown, for every listed
// interface and for each interface's bases (as InterfaceTraits names them),
// and counts references: a new object holds one reference, its creator's,
// and the last Release deletes it. ComPtr<T> holds one reference to a T and
// releases it when it lets go. Main thread only: the counts are not atomic.
//
// An interface takes part by specialising InterfaceTraits:
//
//   struct IKvExample : IDispatch { virtual HRESULT Answer(LONG* value) = 0; };
//   template <> struct kvoc::InterfaceTraits<IKvExample> {
//       static constexpr IID iid = {...};
//       using Base = IDispatch;
//   };
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace kvoc {

// The interface id of an interface type and the interface it derives from
// (IUnknown for a direct child; IUnknown itself has none).
template <class Interface> struct InterfaceTraits;

template <> struct InterfaceTraits<IUnknown> { static constexpr IID iid = IID_IUnknown; };
template <> struct InterfaceTraits<IDispatch> {
    static constexpr IID iid = IID_IDispatch;
    using Base = IUnknown;
};
template <> struct InterfaceTraits<ITypeInfo> {
    static constexpr IID iid = IID_ITypeInfo;
    using Base = IUnknown;
};

template <class Interface>
concept ComInterface = std::is_base_of_v<IUnknown, Interface> && requires {
    { InterfaceTraits<Interface>::iid } -> std::convertible_to<IID>;
};

template <ComInterface Interface>
inline constexpr const IID& IidOf = InterfaceTraits<Interface>::iid;

namespace detail {

// The pointer to hand out for riid when it names Interface or one of its
// bases (the address of that base within Interface's sub-object); null when
// it names none of them.
template <class Interface> void* CastTo(Interface* self, REFIID riid) {
    if (riid == InterfaceTraits<Interface>::iid)
        return self;
    if constexpr (std::is_same_v<Interface, IUnknown>)
        return nullptr;
    else
        return CastTo<typename InterfaceTraits<Interface>::Base>(self, riid);
}

template <class First, class...> struct FirstOf { using type = First; };

} // namespace detail

template <ComInterface... Interfaces>
requires(sizeof...(Interfaces) > 0) class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // E_POINTER for a null object pointer; E_NOINTERFACE (with *object null)
    // for an interface the object does not offer. IUnknown is always the
    // first listed interface's, so that identity comparisons hold.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            // The first listed interface that is or derives from riid answers.
            void* found = nullptr;
            ((found =
                  found != nullptr ? found : detail::CastTo(static_cast<Interfaces*>(this), riid)),
             ...);
            *object = found;
        }
        if (*object == nullptr)
            return E_NOINTERFACE;
        ++references_;
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    // The references held now (for hosts that check that callers release
    // what they take).
    ULONG ReferenceCount() const { return references_; }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    using First = typename detail::FirstOf<Interfaces...>::type;
    ULONG references_ = 1;
};

// Holds one reference to an interface. Made from a raw pointer it adds a
// reference of its own (Adopt takes over the caller's instead).
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* pointer) : pointer_(pointer) {
        if (pointer_ != nullptr)
            pointer_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // Takes over a reference that the caller holds.
    static ComPtr Adopt(T* pointer) {
        ComPtr held;
        held.pointer_ = pointer;
        return held;
    }
    // Gives up the reference without releasing it; the caller now holds it.
    [[nodiscard]] T* Detach() { return std::exchange(pointer_, nullptr); }
    void Reset() {
        if (T* old = std::exchange(pointer_, nullptr))
            old->Release();
    }
    // Releases what is held and gives the address for an out parameter that
    // receives a new reference (QueryInterface, CoCreateInstance...).
    T** Put() {
        Reset();
        return &pointer_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    T& operator*() const { return *pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // The interface U of the object, or null when it does not offer it.
    template <ComInterface U> ComPtr<U> As() const {
        ComPtr<U> result;
        if (pointer_ != nullptr)
            pointer_->QueryInterface(IidOf<U>, result.PutVoid());
        return result;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.pointer_ == b.pointer_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.pointer_ == nullptr; }

private:
    T* pointer_ = nullptr;
};

// A new object of class T, held by the reference it was born with.
template <class T, class... Args> ComPtr<T> MakeComObject(Args&&... args) {
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

} // namespace kvoc
