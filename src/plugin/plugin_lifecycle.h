// The plug-in life cycle: what the library does when the host starts it
// (message 1), finishes starting it once a drawing is open (3), releases its
// COM object (13) and unloads it (2); the SDK version handshake; and the
// permission callback that another module installs to allow or refuse
// classification commands.
//
// Library-wide state, one per loaded library: the document list
// (doc_list.h), the property-inspector module (its collection builder is
// handed to the inspector: GetCollectionVectorFunction), whether
// the library loaded the property-extension module, the one COM object it
// holds, the service it registered and the permission callback. Every step
// is guarded, so messages repeated or sent in any order never undo what
// succeeded nor repeat it. Main thread only.
#pragma once

#include "platform/export.h"

#include <cstdint>

class OcDocDataListener;

// The entry-point messages the library handles.
enum KvocAppMessage : int {
    kvocInitAppMsg = 1,
    kvocUnloadAppMsg = 2,
    kvocLoadDrawingMsg = 3,
    kvocReleaseComMsg = 13,
};

// The service the library registers while it runs.
inline constexpr const wchar_t* kvocServiceName = L"VntlSchemaUtil";
// The SDK version the library is built for: 24 in the upper 16 bits.
inline constexpr std::uint32_t kvocApiVersion = 0x180000;

// The permission callback that another module of the host installs. The
// library calls only its sixth virtual operation; the first five belong to
// the installing module and do nothing here.
class KVOC_API OcUIPermissionCallback {
public:
    virtual void Reserved1();
    virtual void Reserved2();
    virtual void Reserved3();
    virtual void Reserved4();
    virtual void Reserved5();
    // Whether the classification command may run; command is the caller's
    // value, passed on unread.
    virtual bool IsClassificationCommandAllowed(void* command) = 0;

protected:
    ~OcUIPermissionCallback() = default;
};

namespace kvoc {

// Handles one entry-point message; other messages are ignored.
KVOC_API void HandleAppMessage(int message, void* appHandle);
// The version handshake: see kvrxGetApiVersion.
KVOC_API std::uint32_t ApiVersionHandshake(std::uint32_t value);

// Keeps callback (the caller's) as the permission callback; null removes it.
KVOC_API void SetPermissionCallback(OcUIPermissionCallback* callback);
// The callback's answer for command; true without a callback.
KVOC_API bool ClassificationCommandPermitted(void* command);

// Whether the library holds its COM object now.
KVOC_API bool HoldsComObject();

} // namespace kvoc
