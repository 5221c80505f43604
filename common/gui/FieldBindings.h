#pragma once
// The bindings of a page's simple controls to the fields of the record the page edits: each
// binding is a pair (show the field in the control, write the control into the field), run
// in the order they were added.

#include <functional>
#include <utility>
#include <vector>

template <typename Record>
class TFieldBindings
{
public:
    using Step = std::function<void(Record &)>;

    void Add(Step load, Step store) { m_bindings.emplace_back(std::move(load), std::move(store)); }
    void Load(const Record &record) const
    {
        for (const auto &b : m_bindings)
            b.first(const_cast<Record &>(record)); // the load side only reads the field
    }
    void Store(Record &record) const
    {
        for (const auto &b : m_bindings)
            b.second(record);
    }

private:
    std::vector<std::pair<Step, Step>> m_bindings;
};
