/*
 * Holds the fixed table that ties each schema problem to its code, title and explanation, and
 * answers three questions from it: the whole list, the row of a problem, and the row of a code.
 * The table is constexpr and is not written after compilation, so the functions share no changing
 * state, need no set-up and can be called in any order. Both lookups walk the rows from the top
 * and hand out the row itself, not a copy. The texts are shown to users as they stand, so an edit
 * to a row changes what they read.
 */
#include "schemafile/diagnostic_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kvoc {

namespace {

using P = SchemaProblem;

// In code order. The hundreds group the rules: 1 the file and its XML, 2
// the vocabulary, 3 values and ranges, 4 enumerations, 5 classes and their
// hierarchy, 6 storage hints, 7 saving.
constexpr std::array kRules = {
    DiagnosticRule{P::ParseError, "OC101", "not well-formed XML",
                   "The file is not well-formed XML (or not XML at all), so nothing of it is read. "
                   "The message is the XML parser's, at the place where it stopped; mend the "
                   "markup there (an unclosed tag, an unquoted attribute value, a stray '<' or "
                   "'&' in text) and check again."},
    DiagnosticRule{P::MissingFile, "OC102", "no schema file",
                   "No file exists at the path given, so there is no schema to read. Check the "
                   "path; a drawing without its schema file gets an empty schema."},
    DiagnosticRule{P::ReadFailed, "OC103", "read failed",
                   "The reader stopped for a reason other than the file's XML: memory ran out, "
                   "the file holds more than the reader accepts (too deep, too many entity "
                   "expansions, a NUL or an over-long attribute), or the file is no schema "
                   "(its top element is not Features). The message says which."},
    DiagnosticRule{P::LanguageRefused, "OC104", "language refused",
                   "The file's Language differs from the host's and the question whether to use "
                   "it was answered no, or the file names no language at all. The schema is not "
                   "loaded. Give the file the host's language, or accept the file's language "
                   "(--language-mismatch accept)."},
    DiagnosticRule{P::UnknownElement, "OC201", "unknown element",
                   "An element whose name is not one of the schema's words (Features, Feature, "
                   "Categories, Category, Properties, Property, Overrides, Override, Enums, Enum, "
                   "Notes, ...). It is ignored with its attributes, though its content is still "
                   "read. Words are matched ignoring case; check the spelling."},
    DiagnosticRule{P::UnknownAttribute, "OC202", "unknown attribute",
                   "An attribute whose name is not one of the schema's words. It is ignored: the "
                   "project does not hold it, and a save of the project leaves it out. Words are "
                   "matched ignoring case; check the spelling."},
    DiagnosticRule{P::NoOwner, "OC203", "nothing to apply to",
                   "A known element or attribute in a place where it has nothing to act on: a "
                   "property's setting outside any Property or Override, a class's setting "
                   "outside a Feature, a version anywhere but on Features. It is ignored; move "
                   "it into the element it belongs to."},
    DiagnosticRule{P::BadYesNo, "OC204", "neither Yes nor No",
                   "A Yes/No setting (readOnly, visible, creatable, base) whose value is neither "
                   "of the host's two words, compared exactly. Anything but the yes word reads "
                   "as no, so readOnly=\"yes\" leaves the property writable. Write the word "
                   "exactly as the host spells it."},
    DiagnosticRule{P::NameCut, "OC205", "name cut short",
                   "A class or superclass name longer than 256 characters. The project keeps its "
                   "first 256, so two long names that differ only after them name one class."},
    DiagnosticRule{P::UnknownType, "OC301", "unknown value type",
                   "A primitivetype that names none of the library's value types. The property "
                   "has no type, so its default and range cannot be read. Type names are "
                   "matched ignoring case; `ocschema value` lists them."},
    DiagnosticRule{P::UnreadableDefault, "OC302", "unreadable default",
                   "A default text that the property's value type cannot read (a letter in a "
                   "number, a colour with a part above 255). The property keeps the type's "
                   "empty value. `ocschema value TYPE TEXT` shows how a type reads a text."},
    DiagnosticRule{P::UnreadableRange, "OC303", "unreadable range",
                   "A range text that the property's value type cannot read as a range (a "
                   "bound that is no value, an interval whose lower bound is above its upper). "
                   "The property keeps no range. `ocschema range TYPE TEXT` shows how a type "
                   "reads a range."},
    DiagnosticRule{P::RefusedSetting, "OC304", "setting refused",
                   "An Override's setting that the class may not make: an override can only "
                   "narrow what its ancestors allow. A range must lie within the range the "
                   "nearest ancestor sets, a default within the range in force, and a property "
                   "an ancestor made read-only stays so. The setting is dropped and the "
                   "ancestor's stays in force; the note shows where the ancestor sets it."},
    DiagnosticRule{P::BadEnumeration, "OC401", "bad enumeration",
                   "An Enum that cannot be kept as written: it has no entries, it sits inside "
                   "another Enum, or an entry lacks its number or text, or has a number that is "
                   "not a whole integer. The message says what was read instead."},
    DiagnosticRule{P::DuplicateEnumeration, "OC402", "repeated enumeration",
                   "An Enum equal to one read before it, or an id used by two Enums. The later "
                   "one is not kept; properties naming it get the earlier one."},
    DiagnosticRule{P::UnknownEnumeration, "OC403", "unknown enumeration",
                   "An enumName that names no Enum read before it. Enums must come before the "
                   "properties that use them; the property has no enumeration."},
    DiagnosticRule{P::AppliesToDropped, "OC501", "applies-to items dropped",
                   "Items of a class's kvrxclassrange that the host does not know, that are not "
                   "valid names, that repeat, or that another item covers. They are dropped; "
                   "the class applies to the rest."},
    DiagnosticRule{P::UnresolvedSuperclass, "OC502", "unknown superclass",
                   "A superclass that names no class of the file. The class cannot be placed in "
                   "the hierarchy and the schema does not load."},
    DiagnosticRule{P::SuperclassCase, "OC503", "superclass matches ignoring case",
                   "A superclass that names a class only when letter case is ignored. Superclass "
                   "names match exactly, so the class cannot be placed in the hierarchy and the "
                   "schema does not load; write the name as the class spells it."},
    DiagnosticRule{P::CyclicSuperclass, "OC504", "superclass cycle",
                   "Superclass names that lead back to the class they start from. No class on "
                   "the cycle has a root, and the schema does not load; break the cycle."},
    DiagnosticRule{P::LinkFailed, "OC505", "override not linked",
                   "An Override that cannot be joined to the tree of the property it "
                   "overrides: no ancestor of the class declares the property in that "
                   "category, two properties of that name are declared, or the tree refuses a "
                   "setting the override makes (a default outside the range in force, a range "
                   "wider than the ancestor's, a change of a property an ancestor made "
                   "read-only). The message says which, with a note at the ancestor's setting. "
                   "The schema does not load; mend the override or the ancestor."},
    DiagnosticRule{P::RepeatedClassName, "OC506", "repeated class name",
                   "Two classes with the same name, exactly, ignoring case, or once cut to 256 "
                   "characters. Both are kept, but a lookup by name finds only the first; "
                   "rename one."},
    DiagnosticRule{P::RepeatedPropertyName, "OC507", "repeated property name",
                   "Two Property elements of one category with the same name, exactly or "
                   "ignoring case. Both properties are kept, but a lookup by name finds only the "
                   "first, and an Override of that name in a subclass cannot be linked (the "
                   "schema then does not load); rename or remove one. The note shows the first."},
    DiagnosticRule{P::RedeclaredProperty, "OC508", "property declared again in a subclass",
                   "A subclass declares, as a Property, a property that an ancestor class "
                   "declares already in a category of the same name. The class then has two "
                   "properties of that name, each with its own type and settings, and an "
                   "Override of the name further down cannot be linked. To change the "
                   "ancestor's property for the subclass, write an Override instead. The note "
                   "shows the ancestor's declaration."},
    DiagnosticRule{P::HintLost, "OC601", "storage hint lost",
                   "A storageHint that names no hint element of its category and is no XML "
                   "text either. The property keeps no hint."},
    DiagnosticRule{P::HintNotWritten, "OC602", "storage hint not written",
                   "A storage hint the writer cannot write back as the file held it. A save "
                   "leaves it out."},
    DiagnosticRule{P::SaveFailed, "OC701", "save failed",
                   "The schema could not be written: the folder cannot be written, the disk is "
                   "full, or the file could not be replaced. The file there is left as it was."},
};

} // namespace

// The span points straight at the table, which lasts as long as the program, so a caller may keep
// it or the rows in it. Its length comes from the array, whose size is deduced from the rows: a
// new rule is one more row and no count to change. Callers see the rows in the order they are
// written, so a new row belongs at its code's place, for example an OC305 between OC304 and OC401.
std::span<const DiagnosticRule> DiagnosticRules() {
    return kRules;
}

// Searches by the problem field instead of using the enumerator as an index, because the table
// runs in code order and the enumeration does not: UnknownElement is the third enumerator, while
// the third row is ReadFailed (OC103). A new SchemaProblem therefore needs a row here, but its
// position in the enumeration is free. The reference returned stays valid for the whole run.
const DiagnosticRule& RuleOf(SchemaProblem problem) {
    const auto found = std::find_if(kRules.begin(), kRules.end(), [&](const DiagnosticRule& rule) {
        return rule.problem == problem;
    });
    // The end iterator must not be dereferenced, and a reference cannot be null, so a value
    // without a row gets the first row, OC101. Nothing tells the caller that this happened: a
    // problem added to the enumeration but not to the table would be shown as "not well-formed
    // XML". The fallback also depends on which row stands first.
    return found == kRules.end() ? kRules.front() : *found;
}

// Compares the whole code, letter case aside, with each row in turn. For "oc302" the rows before
// OC302 each differ in some digit, and that row matches once both sides are raised to upper case.
// Nothing is trimmed or completed: "302", "OC30" and " OC302" have other lengths than the five
// characters of a code and give null, as does an empty text. The pointer refers to the table's own
// row, so the caller does not free it.
const DiagnosticRule* FindRule(std::string_view code) {
    const auto same = [&](const DiagnosticRule& rule) {
        // The view measures the literal up to its terminating zero, which gives the length
        // compared next. It needs a real string, so a row must not leave its code null.
        const std::string_view ruleCode = rule.code;
        // The lengths have to be compared first: this form of std::equal takes no end for the
        // second range and reads as many characters from code as ruleCode has. With "OC30" it
        // could otherwise read a fifth character past the end of the view. The test also turns
        // away longer texts that merely begin with a code, such as "OC3021", which would compare
        // equal over the first five characters.
        return ruleCode.size() == code.size() &&
               std::equal(ruleCode.begin(), ruleCode.end(), code.begin(), [](char a, char b) {
                   // Raising both sides makes the match independent of how either is written. The
                   // casts matter because toupper accepts only values of unsigned char (or EOF),
                   // and a plain char above 127 may be negative; code can be any text a caller
                   // passes, so such bytes can arrive here.
                   return std::toupper(static_cast<unsigned char>(a)) ==
                          std::toupper(static_cast<unsigned char>(b));
               });
    };
    // The search stops at the first match, so codes must differ by more than letter case: a second
    // row with the same code would still be listed by DiagnosticRules but could not be found here.
    const auto found = std::find_if(kRules.begin(), kRules.end(), same);
    // Unlike RuleOf, an unknown code is an ordinary answer here, so the caller must test for null
    // before using the result. The &* turns the array's iterator, which need not be a plain
    // pointer, into one.
    return found == kRules.end() ? nullptr : &*found;
}

} // namespace kvoc
