#pragma once
// The sortable list of one scan's results. The list owns its elements: clearing it frees them.

#include "recovery/BaseElement.h"

#include <memory>
#include <vector>

class TDataStorage;

enum TSortKey : uint8_t {
    skName = 0,
    skCondition = 1,
    skType = 2,
    skSize = 3,
    skCreated = 4,
    skPath = 5,
};

// Ascending comparison of two elements by one key (< 0, 0, > 0); keys outside 0..5 give 0.
int CompareElements(TBaseElement &a, TBaseElement &b, int key);

// Result-list columns to sort keys: file-system list Name, Condition, Created, Size, Type, Path;
// cluster list Name, Condition, Type, Size. Unknown columns give skName.
uint8_t FileSystemColumnToKey(int column);
uint8_t ClusterColumnToKey(int column);

class TBaseSortedList
{
public:
    TBaseSortedList(uint8_t key = skName, bool az = true)
        : SortKey(key)
        , SortAZ(az)
    {
    }

    uint8_t SortKey;
    bool SortAZ;

    void SetSort(uint8_t key, bool az);
    void SetOrder(bool az);
    void Resort();
    void SortByOffset();
    // Sizes of hits whose size is unknown: the distance to the next hit by offset; the last one
    // takes its format's default size. The list's own order is restored afterwards.
    void EstimateSizes(const TDataStorage &formats);
    // Binary search; the list must be sorted by offset.
    bool ContainsOffset(int64_t offset) const;

    TBaseElement *Add(std::unique_ptr<TBaseElement> element);
    void Clear() { m_items.clear(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    TBaseElement *At(int i) const { return m_items[i].get(); }
    TBaseElement *operator[](int i) const { return m_items[i].get(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<TBaseElement>> m_items;
};
