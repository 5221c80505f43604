/*
 * Presents the formats as a two-level tree with check boxes: categories on top, their formats
 * below. Rebuild groups the formats that are not deleted into m_categories, whose raw pointers
 * lead to objects owned by TDataStorage. A tick is written straight to the format's Search, after
 * which Recompute derives the state of its category and dataChanged tells the views. Edits that
 * move a format to another category or change the list end in a Rebuild, which makes earlier
 * indexes invalid.
 */
#include "recovery/FileTypesModel.h"

#include "recovery/FileFormats.h"
#include "recovery/RecoveryQuestions.h"
#include "recovery/RecoverySettings.h"

#include "common/Language.h"

#include <algorithm>
#include <functional>

// Internal ids: 0 for a category row, category number + 1 for a format row.
TFileTypesModel::TFileTypesModel(TDataStorage &formats, QObject *parent)
    : QAbstractItemModel(parent)
    , m_formats(formats)
{
    Rebuild();
}

void TFileTypesModel::Rebuild()
{
    beginResetModel();
    m_categories.clear();
    QStringList names;
    // Names differing only in case share a category under the first spelling. Deleted formats take
    // part as well, so a category whose formats are all deleted stays as an empty row.
    for (const auto &f : m_formats.Formats) {
        const bool known = std::any_of(names.begin(), names.end(), [&](const QString &n) {
            return n.compare(f->Category, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            names.append(f->Category);
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Each category is inserted before the existing roots, so they end up in descending order.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        m_categories.push_back(Category{*it, {}, Qt::Unchecked});
    for (const auto &f : m_formats.Formats) {
        if (f->Deleted)
            continue;
        for (Category &c : m_categories) {
            if (c.name.compare(f->Category, Qt::CaseInsensitive) == 0) {
                c.formats.push_back(f.get());
                break;
            }
        }
    }
    for (Category &c : m_categories)
        Recompute(c);
    endResetModel();
}

void TFileTypesModel::Recompute(Category &c)
{
    const auto checked =
        std::count_if(c.formats.begin(), c.formats.end(), [](TFormat *f) { return f->Search; });
    // No ticks is tested first, so an empty category is unchecked rather than checked (0 of 0). Of
    // three formats, 3 ticks give Checked and 1 or 2 give PartiallyChecked.
    c.state = checked == 0 ? Qt::Unchecked
                           : (size_t(checked) == c.formats.size() ? Qt::Checked : Qt::PartiallyChecked);
}

// The formats below category row 2 get id 3, from which parent() gets back to row 2. A format has
// no children, hence the invalid index when one is passed as parent.
QModelIndex TFileTypesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    if (!parent.isValid())
        return size_t(row) < m_categories.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0)
        return QModelIndex();
    const Category &c = m_categories[size_t(parent.row())];
    return size_t(row) < c.formats.size() ? createIndex(row, 0, quintptr(parent.row() + 1)) : QModelIndex();
}

QModelIndex TFileTypesModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TFileTypesModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_categories.size());
    if (parent.column() != 0 || parent.internalId() != 0)
        return 0;
    return int(m_categories[size_t(parent.row())].formats.size());
}

int TFileTypesModel::columnCount(const QModelIndex &) const { return 1; }

// Accepts both kinds of row: a category gives itself, a format the category it belongs to. The
// const_cast lets setData change the state through this const method.
TFileTypesModel::Category *TFileTypesModel::CategoryOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const size_t i = index.internalId() == 0 ? size_t(index.row()) : size_t(index.internalId() - 1);
    return i < m_categories.size() ? const_cast<Category *>(&m_categories[i]) : nullptr;
}

// Null for a category row, which is how data, setData and ModifyFormat tell the two kinds of row
// apart.
TFormat *TFileTypesModel::FormatAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return nullptr;
    const Category *c = CategoryOf(index);
    return c && size_t(index.row()) < c->formats.size() ? c->formats[size_t(index.row())] : nullptr;
}

QModelIndex TFileTypesModel::IndexOf(const TFormat *format) const
{
    for (size_t i = 0; i < m_categories.size(); ++i) {
        const auto &fs = m_categories[i].formats;
        const auto it = std::find(fs.begin(), fs.end(), format);
        if (it != fs.end())
            return createIndex(int(it - fs.begin()), 0, quintptr(i + 1));
    }
    return QModelIndex();
}

QModelIndex TFileTypesModel::CategoryIndex(const QString &category) const
{
    for (size_t i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i].name.compare(category, Qt::CaseInsensitive) == 0)
            return createIndex(int(i), 0, quintptr(0));
    }
    return QModelIndex();
}

QVariant TFileTypesModel::data(const QModelIndex &index, int role) const
{
    const TFormat *f = FormatAt(index);
    const Category *c = CategoryOf(index);
    if (!c)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return f ? f->Title + QStringLiteral(" (") + f->Description + QLatin1Char(')') : c->name;
    case Qt::CheckStateRole: return f ? (f->Search ? Qt::Checked : Qt::Unchecked) : c->state;
    case FormatRole: return quintptr(f);
    case DefaultExtensionRole: return f ? QVariant(QStringLiteral("*.") + f->DefaultExtension) : QVariant();
    case IsCategoryRole: return f == nullptr;
    default: return QVariant();
    }
}

Qt::ItemFlags TFileTypesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void TFileTypesModel::SetFormatChecked(TFormat *f, bool checked) { f->Search = checked; }

bool TFileTypesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    Category *c = CategoryOf(index);
    TFormat *f = FormatAt(index);
    const bool checked = value.toInt() == Qt::Checked;
    if (f) {
        SetFormatChecked(f, checked);
    } else {
        // A partly ticked category is always cleared, whatever value was asked for; a clear or
        // fully ticked one takes the requested value.
        const bool newState = c->state == Qt::PartiallyChecked ? false : checked;
        for (TFormat *x : c->formats)
            SetFormatChecked(x, newState);
    }
    Recompute(*c);
    m_formats.Modified = true;
    // The row is the distance of c from the start of the vector. Category and children are both
    // announced, since a click on either can change the other.
    const QModelIndex cat = createIndex(int(c - m_categories.data()), 0, quintptr(0));
    emit dataChanged(cat, cat, {Qt::CheckStateRole});
    if (!c->formats.empty())
        emit dataChanged(this->index(0, 0, cat), this->index(int(c->formats.size()) - 1, 0, cat),
                         {Qt::CheckStateRole});
    return true;
}

void TFileTypesModel::Click(const QModelIndex &index)
{
    const Qt::CheckState now = Qt::CheckState(data(index, Qt::CheckStateRole).toInt());
    setData(index, now == Qt::Unchecked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Reaches only the formats in the tree, so deleted ones keep their Search value. Each category is
// recomputed once after its formats, and the views are told at the end.
void TFileTypesModel::AllFormats(const std::function<void(TFormat *)> &fn)
{
    for (Category &c : m_categories) {
        for (TFormat *f : c.formats)
            fn(f);
        Recompute(c);
    }
    m_formats.Modified = true;
    EmitAllChanged();
}

void TFileTypesModel::EmitAllChanged()
{
    for (size_t i = 0; i < m_categories.size(); ++i) {
        const QModelIndex cat = createIndex(int(i), 0, quintptr(0));
        emit dataChanged(cat, cat, {Qt::CheckStateRole});
        const int n = int(m_categories[i].formats.size());
        if (n > 0)
            emit dataChanged(index(0, 0, cat), index(n - 1, 0, cat), {Qt::CheckStateRole});
    }
}

void TFileTypesModel::CheckAll()
{
    AllFormats([](TFormat *f) { f->Search = true; });
}

void TFileTypesModel::UncheckAll()
{
    AllFormats([](TFormat *f) { f->Search = false; });
}

void TFileTypesModel::InverseCheck()
{
    AllFormats([](TFormat *f) { f->Search = !f->Search; });
}

// The pointer stays good across the Rebuild, which regroups pointers but does not touch the
// formats; indexes have to be fetched again, for instance with IndexOf.
TFormat *TFileTypesModel::AddFormat(const TFormat &values)
{
    TFormat *f = m_formats.Append(values);
    m_formats.Modified = true;
    Rebuild();
    return f;
}

void TFileTypesModel::ModifyFormat(const QModelIndex &index, const TFormat &values)
{
    TFormat *f = FormatAt(index);
    if (!f)
        return;
    // Both values must be read before the assignment overwrites them. Deleted is restored, so an
    // edit neither removes nor revives a format.
    const bool moved = f->Category.compare(values.Category, Qt::CaseInsensitive) != 0;
    const bool deleted = f->Deleted;
    *f = values;
    f->Deleted = deleted;
    m_formats.Modified = true;
    if (moved) {
        Rebuild();
        return;
    }
    Category *c = CategoryOf(index);
    Recompute(*c);
    const QModelIndex cat = parent(index);
    emit dataChanged(index, index);
    emit dataChanged(cat, cat, {Qt::CheckStateRole});
}

bool TFileTypesModel::RemoveFormat(const QModelIndex &index, TRecoveryQuestions &questions)
{
    TFormat *f = FormatAt(index);
    if (!f || !questions.ConfirmRemoveFormat(f->Title))
        return false;
    // The format is only marked. Saved with this mark, it keeps Load from adding a built-in format
    // of the same title again.
    f->Deleted = true;
    m_formats.Modified = true;
    Rebuild();
    return true;
}

void TFileTypesModel::ResetToDefaults(platform::RegistryStore &store)
{
    // The storage destroys its formats here, so the pointers in m_categories are dead until
    // Rebuild has run; nothing may read the model in between.
    m_formats.ResetToDefaults(store);
    Rebuild();
}

bool TFileTypesModel::CanLeavePage(const TDataStorage &formats, const TRecoverySettings &settings)
{
    // With no format ticked, the page may still be left when the search by name is on and its text
    // is not blank.
    return !formats.NoneSelected()
           || (settings.RecoveryFilesNameUse && !settings.RecoveryFilesName.trimmed().isEmpty());
}

QString TFileTypesModel::NoSelectionMessage()
{
    return LangStr("No file type is selected, please select at least one file type for recovery.",
                   "strMainTypesNoSelection");
}
