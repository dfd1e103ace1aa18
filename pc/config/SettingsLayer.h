#pragma once
#include <cstddef>
#include <span>
#include <string>

#include "pc/config/SettingRow.h"

// One layer's settings as the reader sees them: the rows it owns and the
// values they set. The machine's layer and the host's are read together, each
// key going to the layer whose row it is.
namespace pc {

class SettingsLayer {
public:
    virtual ~SettingsLayer() = default;

    virtual size_t RowCount() const = 0;
    virtual const SettingText& Row(size_t index) const = 0;
    // Sets the row's value: an empty string, or what is wrong with the value.
    virtual std::string Apply(size_t index, int member, const std::string& value) = 0;
    // Once every key is read: the layer's rules across its values. An empty
    // string, or one line naming the setting and the fault.
    virtual std::string Finish() = 0;
};

// A layer over a table of rows that set the members of one Target.
template <typename Target>
class TableLayer final : public SettingsLayer {
public:
    using Finisher = std::string (*)(Target& target);

    TableLayer(Target& target, std::span<const SettingRow<Target>> rows, Finisher finish)
        : target_(target), rows_(rows), finish_(finish) {}

    size_t RowCount() const override { return rows_.size(); }
    const SettingText& Row(size_t index) const override { return rows_[index]; }
    std::string Apply(size_t index, int member, const std::string& value) override {
        return rows_[index].apply(target_, member, value);
    }
    std::string Finish() override { return finish_(target_); }

private:
    Target& target_;
    std::span<const SettingRow<Target>> rows_;
    Finisher finish_;
};

}  // namespace pc
