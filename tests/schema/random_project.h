// Test support: building class projects in memory, by hand (ProjectBuilder)
// or at random (MakeRandomProject), for the schema model's tests and the
// schema-file tests.
//
// Random projects hold integer properties only, so that their override
// settings are easy to keep valid: every override that sets a range sets
// [-b,b] with b shrinking with the class's depth, and every default lies in
// [-1,1], inside every such range. Such a project resolves and links. The
// project owns everything built; the builder only refers to it.
#pragma once

#include "schema/base_property.h"
#include "schema/category.h"
#include "schema/class_def.h"
#include "schema/class_project.h"
#include "schema/property_override.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kvoc::testing {

class ProjectBuilder {
public:
    explicit ProjectBuilder(OcClassProject& project) : project_(project) {}

    // A new class of the project, naming its superclass (empty: a root).
    OCClassDef* Class(const std::wstring& name, const std::wstring& superclass = {}) {
        auto* cls = new OCClassDef;
        cls->SetClassname(name);
        cls->SetSuperclassName(superclass);
        project_.AddConvention(cls);
        return cls;
    }
    // The class's category of that name, made and appended when missing.
    static OcCategory* Category(OCClassDef* cls, const std::wstring& name) {
        if (OcCategory* found = cls->GetCategoryCollection().Find(name))
            return found;
        auto* category = new OcCategory;
        category->SetName(name);
        cls->GetCategoryCollection().Add(category);
        return category;
    }
    // A new property of the class in that category, with the root defaults.
    static OcBaseProperty* Property(OCClassDef* cls, const std::wstring& category,
                                    const std::wstring& name,
                                    OcPrimitiveType::Types type = OcPrimitiveType::kOcNumericI4) {
        auto* property = new OcBaseProperty;
        property->SetName(name);
        property->SetOcPrimitiveType(type);
        Category(cls, category)->PropertyCollAdd(property, true, cls);
        return property;
    }
    // A new free override (setting nothing) listed in the class's category,
    // to be linked by the project.
    static OcPropertyOverride* Override(OCClassDef* cls, const std::wstring& category,
                                        const std::wstring& name) {
        auto* node = new OcPropertyOverride;
        node->SetName(name);
        Category(cls, category)->OverrideCollAdd(node);
        return node;
    }
    // ResolveClassHierarchy and ConnectOverrides.
    bool Link() { return project_.ResolveClassHierarchy() && project_.ConnectOverrides(); }

private:
    OcClassProject& project_;
};

struct RandomProjectOptions {
    int classes = 100;
    int maxPropertiesPerClass = 4;
    // Percent of inherited properties a class overrides.
    int overridePercent = 30;
};

// The range bound of a class at depth: shrinks by 10 per level, never
// below 1.
inline int RandomRangeBound(int depth) {
    return std::max(1, 1000 - 10 * depth);
}

// A project of random hierarchies: each class's superclass is an earlier
// class (or none, one time in eight); the project lists the classes in a
// shuffled order; each class introduces up to maxPropertiesPerClass
// integer properties in one of three categories and overrides some of the
// properties its ancestors introduced with random valid settings.
inline std::unique_ptr<OcClassProject> MakeRandomProject(std::mt19937& random,
                                                         const RandomProjectOptions& options) {
    static const std::wstring kCategories[] = {L"General", L"Size", L"Data"};
    struct Plan {
        std::wstring name;
        int superclass; // -1: none
        int depth;
        // Properties introduced, as (category, name).
        std::vector<std::pair<std::wstring, std::wstring>> properties;
    };
    std::vector<Plan> plans;
    const auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    for (int i = 0; i < options.classes; ++i) {
        Plan plan{L"C" + std::to_wstring(i), -1, 0, {}};
        if (i > 0 && !chance(12)) {
            plan.superclass = std::uniform_int_distribution<int>(0, i - 1)(random);
            plan.depth = plans[plan.superclass].depth + 1;
        }
        const int count =
            std::uniform_int_distribution<int>(0, options.maxPropertiesPerClass)(random);
        for (int k = 0; k < count; ++k)
            plan.properties.emplace_back(kCategories[random() % 3],
                                         L"P" + std::to_wstring(i) + L"_" + std::to_wstring(k));
        plans.push_back(std::move(plan));
    }
    std::vector<int> order(plans.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), random);

    auto project = std::make_unique<OcClassProject>();
    ProjectBuilder builder(*project);
    for (int index : order) {
        const Plan& plan = plans[index];
        OCClassDef* cls = builder.Class(
            plan.name, plan.superclass >= 0 ? plans[plan.superclass].name : std::wstring());
        for (const auto& [category, name] : plan.properties)
            ProjectBuilder::Property(cls, category, name);
        const int bound = RandomRangeBound(plan.depth);
        for (int up = plan.superclass; up >= 0; up = plans[up].superclass) {
            for (const auto& [category, name] : plans[up].properties) {
                if (!chance(options.overridePercent))
                    continue;
                OcPropertyOverride* node = ProjectBuilder::Override(cls, category, name);
                if (chance(30))
                    node->SetReadOnly(false, true);
                if (chance(30))
                    node->SetVisible(false, false);
                if (chance(50))
                    node->SetRange(false, L"[" + std::to_wstring(-bound) + L"," +
                                              std::to_wstring(bound) + L"]");
                if (chance(40))
                    node->SetDefault(std::to_wstring(static_cast<int>(random() % 3) - 1));
            }
        }
    }
    return project;
}

} // namespace kvoc::testing
