/*
 * Turns class names into section ids by escaping the characters outside ASCII letters and digits,
 * then numbers repeated ids in list order.
 */
#include "tools/ocschema/class_anchor.h"

#include "schema/class_def.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace kvoc::ocschema {

std::string ClassAnchor(const std::wstring& name) {
    std::string id = "class-";
    for (const wchar_t c : name) {
        const auto code = static_cast<std::uint32_t>(static_cast<char32_t>(c));
        // The range test comes first because isalnum is defined only for unsigned char values and
        // EOF.
        if (code < 0x80 && std::isalnum(static_cast<int>(code)) != 0) {
            id += static_cast<char>(code);
            continue;
        }
        // Eight hex digits hold any 32-bit code. An underscore is escaped too: "a_b" becomes
        // "class-a_5f_b".
        std::array<char, 8> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), code, 16).ptr;
        id += '_';
        id.append(digits.data(), end);
        id += '_';
    }
    return id;
}

ClassAnchors ClassAnchorsOf(const std::vector<OCClassDef*>& classes) {
    ClassAnchors anchors;
    std::map<std::string, int> seen;
    for (const OCClassDef* cls : classes) {
        std::string id = ClassAnchor(cls->GetClassname());
        // Counts from 1, so the first declaration keeps the plain id.
        const int occurrence = ++seen[id];
        if (occurrence > 1) {
            id += '-';
            id += std::to_string(occurrence);
        }
        anchors.emplace(cls, std::move(id));
    }
    return anchors;
}

} // namespace kvoc::ocschema
