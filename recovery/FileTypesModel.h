#pragma once
// The file-types tree of the wizard's second page as an item model: categories as roots (in
// descending order), the formats that are not removed as their children, check boxes that are
// the formats' Search flags, and the commands of the tree's context menu. The view supplies
// icons from DefaultExtensionRole.

#include <QAbstractItemModel>

#include <functional>
#include <vector>

class TDataStorage;
struct TFormat;
struct TRecoverySettings;
class TRecoveryQuestions;
namespace platform {
class RegistryStore;
}

class TFileTypesModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        FormatRole = Qt::UserRole + 1, // TFormat* as quintptr (0 on a category)
        DefaultExtensionRole,          // "*." + DefaultExtension, for the icon
        IsCategoryRole,
    };

    explicit TFileTypesModel(TDataStorage &formats, QObject *parent = nullptr);

    // Clears and builds the tree from the formats database.
    void Rebuild();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A check box set from the view: the new state passes down to the formats below, the
    // categories above are recomputed, the Search flags follow and the database is Modified.
    // A partly checked category becomes unchecked, as a click on it does.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The click on a node's check box: unchecked -> checked, checked or partly -> unchecked.
    void Click(const QModelIndex &index);

    TFormat *FormatAt(const QModelIndex &index) const;
    QModelIndex IndexOf(const TFormat *format) const;
    QModelIndex CategoryIndex(const QString &category) const;

    // Context menu.
    void CheckAll();
    void UncheckAll();
    void InverseCheck();
    TFormat *AddFormat(const TFormat &values);
    // OK of the format dialog on an existing format; the tree is rebuilt only when the category
    // changed.
    void ModifyFormat(const QModelIndex &index, const TFormat &values);
    // Asks first; Yes marks the format removed and rebuilds.
    bool RemoveFormat(const QModelIndex &index, TRecoveryQuestions &questions);
    void ResetToDefaults(platform::RegistryStore &store);

    // Whether Next may leave the page: a format is selected, or the name filter is on with a mask.
    static bool CanLeavePage(const TDataStorage &formats, const TRecoverySettings &settings);
    static QString NoSelectionMessage();

private:
    struct Category
    {
        QString name;
        std::vector<TFormat *> formats;
        Qt::CheckState state = Qt::Unchecked;
    };

    void Recompute(Category &c);
    void SetFormatChecked(TFormat *f, bool checked);
    void AllFormats(const std::function<void(TFormat *)> &fn);
    void EmitAllChanged();
    Category *CategoryOf(const QModelIndex &index) const;

    TDataStorage &m_formats;
    std::vector<Category> m_categories;
};
