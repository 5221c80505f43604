/*
 * Keeps one scan's results in a vector that owns them and orders them by the current key and
 * direction. Add() only appends, so the order holds again after the next Resort(). Offset order is
 * a separate, temporary state: SortByOffset() leaves the key alone, ContainsOffset() relies on it,
 * and EstimateSizes() uses it before sorting back. Sorting moves the owning pointers, not the
 * elements, so plain element pointers stay valid.
 */
#include "recovery/BaseSortedList.h"

#include "recovery/FileFormats.h"

#include <QVariant>

#include <algorithm>

// Compares instead of subtracting, as the difference of two 64-bit values could overflow.
static int sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Creation times are compared to the millisecond: 10000 FILETIME ticks.
static int64_t createdMs(const TBaseElement &e) { return static_cast<int64_t>(e.Record().Created / 10000); }

// The elements are not const because Path() may fill its cache.
int CompareElements(TBaseElement &a, TBaseElement &b, int key)
{
    switch (key) {
    case skName: return QString::compare(a.DisplayName(), b.DisplayName(), Qt::CaseInsensitive);
    case skCondition: return QString::compare(a.Condition(), b.Condition(), Qt::CaseInsensitive);
    case skType: return QString::compare(a.TypeName(), b.TypeName(), Qt::CaseInsensitive);
    case skSize: return sign(a.Size(), b.Size());
    case skCreated: return sign(createdMs(a), createdMs(b));
    case skPath: return QString::compare(a.Path(), b.Path(), Qt::CaseInsensitive);
    default: return 0;
    }
}

uint8_t FileSystemColumnToKey(int column)
{
    // The index is the column: column 2 is the creation time here but the type in the cluster
    // list. The bound below must match the array's length.
    static const uint8_t keys[] = {skName, skCondition, skCreated, skSize, skType, skPath};
    return column >= 0 && column < 6 ? keys[column] : uint8_t(skName);
}

uint8_t ClusterColumnToKey(int column)
{
    static const uint8_t keys[] = {skName, skCondition, skType, skSize};
    return column >= 0 && column < 4 ? keys[column] : uint8_t(skName);
}

void TBaseSortedList::SetSort(uint8_t key, bool az)
{
    // Nothing is sorted when nothing changes, so elements added since the last sort need a direct
    // call of Resort().
    if (key == SortKey && az == SortAZ)
        return;
    SortKey = key;
    SortAZ = az;
    Resort();
}

void TBaseSortedList::SetOrder(bool az)
{
    if (az == SortAZ)
        return;
    SortAZ = az;
    Resort();
}

void TBaseSortedList::Resort()
{
    // A key beyond the last one means no order of its own; after EstimateSizes() such a list stays
    // in offset order.
    if (SortKey > skPath)
        return;
    // Each element's key is computed once (names and types are derived, not stored), then the
    // pairs are sorted.
    struct Keyed
    {
        QString text;
        int64_t number = 0;
        std::unique_ptr<TBaseElement> element;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_items.size());
    for (auto &e : m_items) {
        Keyed k;
        switch (SortKey) {
        case skName: k.text = e->DisplayName().toCaseFolded(); break;
        case skCondition: k.text = e->Condition().toCaseFolded(); break;
        case skType: k.text = e->TypeName().toCaseFolded(); break;
        case skPath: k.text = e->Path().toCaseFolded(); break;
        case skSize: k.number = e->Size(); break;
        case skCreated: k.number = createdMs(*e); break;
        }
        // From here until the last loop writes them back, the slots in m_items are null and must
        // not be read.
        k.element = std::move(e);
        keyed.push_back(std::move(k));
    }
    const bool numeric = SortKey == skSize || SortKey == skCreated;
    const bool az = SortAZ;
    std::sort(keyed.begin(), keyed.end(), [numeric, az](const Keyed &a, const Keyed &b) {
        const int c = numeric ? sign(a.number, b.number) : a.text.compare(b.text);
        // Both directions are strict, so equal elements are never "less" than each other, as
        // std::sort requires. Their relative order is not kept.
        return az ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        m_items[i] = std::move(keyed[i].element);
}

void TBaseSortedList::SortByOffset()
{
    std::sort(m_items.begin(), m_items.end(),
              [](const auto &a, const auto &b) { return a->Offset() < b->Offset(); });
}

void TBaseSortedList::EstimateSizes(const TDataStorage &formats)
{
    SortByOffset();
    const size_t n = m_items.size();
    // Offsets 1000 and 5000 give the first hit a size of 4000; hits at the same offset give 0.
    // Writing i + 1 < n keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (m_items[i]->Size() == -1)
            m_items[i]->SetSize(m_items[i + 1]->Offset() - m_items[i]->Offset());
    }
    if (n > 0 && m_items[n - 1]->Size() == -1) {
        // A last hit with the JPEG signature gets 3072 * 1024 = 3145728 bytes. Without a known
        // format the size stays -1.
        if (const TFormat *f = formats.FindBySignatureId(m_items[n - 1]->SignatureId()))
            m_items[n - 1]->SetSize(int64_t(f->DefaultSizeKb) * 1024);
    }
    Resort();
}

bool TBaseSortedList::ContainsOffset(int64_t offset) const
{
    // Finds the first element not before the offset, which is a hit only if its offset is equal.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), offset,
                                     [](const auto &e, int64_t value) { return e->Offset() < value; });
    return it != m_items.end() && (*it)->Offset() == offset;
}

TBaseElement *TBaseSortedList::Add(std::unique_ptr<TBaseElement> element)
{
    m_items.push_back(std::move(element));
    return m_items.back().get();
}
