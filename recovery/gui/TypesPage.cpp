/*
 * Builds the wizard page where the user picks file formats in a tree and narrows the search with
 * filters, and moves the filter values between the widgets and the shared settings. The
 * constructor creates every control, wires the signals and then calls Load. From then on, changes
 * to the filters stay in the widgets until Store is called. Formats take another path: the context
 * menu acts on TFileTypesModel at once, reaching it through an icon proxy whose indexes must be
 * mapped back to the source model first.
 */
#include "recovery/gui/TypesPage.h"

#include "recovery/FileFormats.h"
#include "recovery/FileTypesModel.h"
#include "recovery/RecoverySettings.h"
#include "recovery/gui/FormatDialog.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>

namespace {

// Day zero of the dates kept as a double in the settings: whole days count from here and the
// fraction is the time of day.
const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0));

// Turns a stored day count into a date: 1.5 is 129600000 ms after kEpoch, noon on 31 December
// 1899. Zero means that no date is stored, and the current moment is offered instead.
QDateTime fromDays(double days)
{
    return days == 0.0 ? QDateTime::currentDateTime() : kEpoch.addMSecs(qint64(days * 86400000.0));
}

// The inverse of fromDays for every value but zero, which fromDays replaces with the current time.
double toDays(const QDateTime &t) { return double(kEpoch.msecsTo(t)) / 86400000.0; }

// The tree's icons: the desktop's icon for each format's default extension.
class TIconModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Answers only the decoration role of column 0 itself. Every other request, the check marks
    // and names included, goes on to the source model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == 0) {
            if (index.data(TFileTypesModel::IsCategoryRole).toBool())
                return QFileIconProvider().icon(QFileIconProvider::Folder);
            // The provider picks an icon by file name, so a made-up name is built: "*.txt" loses
            // its first two characters and becomes "a.txt".
            return QFileIconProvider().icon(QFileInfo(index.data(TFileTypesModel::DefaultExtensionRole)
                                                          .toString()
                                                          .mid(2)
                                                          .prepend(QStringLiteral("a."))));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QSpinBox *numberBox()
{
    // Created without a parent; the layout it is added to hands it to the group box, which then
    // owns it.
    auto *s = new QSpinBox;
    s->setRange(0, 32767);
    return s;
}

} // namespace

TTypesPage::TTypesPage(TRecoverySettings &settings, TDataStorage &formats, TRecoveryQuestions &questions,
                       platform::RegistryStore &store, QWidget *parent)
    : TWizardPage(LangStr("Step 2 of 9: Select file types you need to recover", "strTypesTitle"), parent)
    , m_settings(settings)
    , m_formats(formats)
    , m_questions(questions)
    , m_store(store)
{
    // The model and the proxy are children of the page, so they live as long as the tree that
    // shows them.
    m_model = new TFileTypesModel(formats, this);
    m_model->Rebuild();
    auto *proxy = new TIconModel(this);
    proxy->setSourceModel(m_model);
    m_tree = new QTreeView;
    m_tree->setModel(proxy);
    m_tree->setHeaderHidden(true);
    // Lets the tree measure one row instead of all of them, which holds only while all rows have
    // the same height.
    m_tree->setUniformRowHeights(true);
    // Without this policy customContextMenuRequested is not emitted and ContextMenu would not run.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TTypesPage::ContextMenu);
    Body()->addWidget(m_tree, 1);

    m_toggle = new QPushButton;
    auto *toggleRow = new QHBoxLayout;
    toggleRow->addStretch();
    toggleRow->addWidget(m_toggle);
    Body()->addLayout(toggleRow);

    m_filters = new QGroupBox;
    auto *grid = new QGridLayout(m_filters);
    m_nameUse = new QCheckBox(LangStr("File name (report*.doc; *.txt; *.wri ...):", "strFilterName"));
    m_name = new QLineEdit;
    grid->addWidget(m_nameUse, 0, 0, 1, 4);
    grid->addWidget(m_name, 1, 1, 1, 3);
    m_dateUse = new QCheckBox(LangStr("Created between:", "strFilterCreated"));
    m_from = new QDateTimeEdit;
    m_to = new QDateTimeEdit;
    m_from->setCalendarPopup(true);
    m_to->setCalendarPopup(true);
    grid->addWidget(m_dateUse, 2, 0);
    grid->addWidget(m_from, 2, 1);
    grid->addWidget(new QLabel(LangStr("and", "strAnd")), 2, 2, Qt::AlignCenter);
    grid->addWidget(m_to, 2, 3);
    m_ageUse = new QCheckBox(LangStr("Not older than:", "strFilterAge"));
    m_ageCount = numberBox();
    m_ageType = new QComboBox;
    // The position in this list is the value kept in RecoveryFilesAgeType, from 0 for minutes to 5
    // for years. Reordering the items changes the meaning of stored settings, and a longer list
    // needs a higher bound in Load.
    m_ageType->addItems({LangStr("Minute(s)", "strMinutes"), LangStr("Hour(s)", "strHours"),
                         LangStr("Day(s)", "strDays"), LangStr("Week(s)", "strWeeks"),
                         LangStr("Month(s)", "strMonths"), LangStr("Year(s)", "strYears")});
    grid->addWidget(m_ageUse, 3, 0);
    grid->addWidget(m_ageCount, 3, 1);
    grid->addWidget(m_ageType, 3, 3);
    m_sizeUse = new QCheckBox(LangStr("File size:", "strFilterSize"));
    m_sizeSign = new QComboBox;
    // The index is stored here as well: 0 is "=", 1 is ">" and 2 is "<". The unit list below works
    // the same way, with 0 for bytes.
    m_sizeSign->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")});
    m_sizeCount = numberBox();
    m_sizeType = new QComboBox;
    m_sizeType->addItems({LangStr("Bytes", "strUnitBytes"), LangStr("KBytes", "strUnitKBytes"),
                          LangStr("MBytes", "strUnitMBytes")});
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_sizeSign);
    sizeRow->addWidget(m_sizeCount, 1);
    grid->addWidget(m_sizeUse, 4, 0);
    grid->addLayout(sizeRow, 4, 1);
    grid->addWidget(m_sizeType, 4, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    Body()->addWidget(m_filters);

    for (QCheckBox *c : {m_nameUse, m_dateUse, m_ageUse, m_sizeUse})
        connect(c, &QCheckBox::toggled, this, &TTypesPage::EnableFilters);
    connect(m_toggle, &QPushButton::clicked, this, [this] { SetFiltersShown(!FiltersShown()); });
    // Load comes last because it touches every control created above and also gives the toggle
    // button its first caption.
    Load();
}

// The one place that changes the group's visibility, so the button's caption cannot disagree with
// it.
void TTypesPage::SetFiltersShown(bool shown)
{
    m_filters->setVisible(shown);
    m_toggle->setText(shown ? LangStr("&Hide File Filters <<", "strHideFilters")
                            : LangStr("&Show File Filters >>", "strShowFilters"));
}

// Asks for the group's own hidden flag. isVisible() would also be false while the page itself is
// not on screen, and the toggle would then go the wrong way.
bool TTypesPage::FiltersShown() const { return !m_filters->isHidden(); }

void TTypesPage::Load()
{
    const TRecoverySettings &s = m_settings;
    m_nameUse->setChecked(s.RecoveryFilesNameUse);
    m_name->setText(s.RecoveryFilesName);
    m_dateUse->setChecked(s.RecoveryFilesCreatedDateUse);
    // A stored zero shows the current time here, and the next Store writes that time back in place
    // of the zero.
    m_from->setDateTime(fromDays(s.RecoveryFilesCreatedDateFrom));
    m_to->setDateTime(fromDays(s.RecoveryFilesCreatedDateTo));
    m_ageUse->setChecked(s.RecoveryFilesAgeUse);
    m_ageCount->setValue(s.RecoveryFilesAgeCount);
    // A stored number outside the list is pulled to the nearest entry: -1 selects minutes and 9
    // selects years. The spin boxes limit their numbers to 0..32767 in the same manner.
    m_ageType->setCurrentIndex(qBound(0, s.RecoveryFilesAgeType, 5));
    m_sizeUse->setChecked(s.RecoveryFilesSizeUse);
    m_sizeSign->setCurrentIndex(qBound(0, s.RecoveryFilesSizeSign, 2));
    m_sizeCount->setValue(s.RecoveryFilesSizeCount);
    m_sizeType->setCurrentIndex(qBound(0, s.RecoveryFilesSizeType, 2));
    // The group opens by itself when a date, age or size filter is in use.
    SetFiltersShown(s.RecoveryFilesCreatedDateUse || s.RecoveryFilesAgeUse || s.RecoveryFilesSizeUse);
    // Needed although the check boxes are connected to it: toggled is emitted only on a change, so
    // a box that was clear and stays clear would leave its controls enabled.
    EnableFilters();
}

// Writes every value, also those of filters that are switched off, so that a filter turned on
// again later still has its earlier values.
void TTypesPage::Store()
{
    TRecoverySettings &s = m_settings;
    s.RecoveryFilesNameUse = m_nameUse->isChecked();
    s.RecoveryFilesName = m_name->text();
    s.RecoveryFilesCreatedDateUse = m_dateUse->isChecked();
    s.RecoveryFilesCreatedDateFrom = toDays(m_from->dateTime());
    s.RecoveryFilesCreatedDateTo = toDays(m_to->dateTime());
    s.RecoveryFilesAgeUse = m_ageUse->isChecked();
    s.RecoveryFilesAgeCount = m_ageCount->value();
    s.RecoveryFilesAgeType = m_ageType->currentIndex();
    s.RecoveryFilesSizeUse = m_sizeUse->isChecked();
    s.RecoveryFilesSizeSign = m_sizeSign->currentIndex();
    s.RecoveryFilesSizeCount = m_sizeCount->value();
    s.RecoveryFilesSizeType = m_sizeType->currentIndex();
}

void TTypesPage::EnableFilters()
{
    m_name->setEnabled(m_nameUse->isChecked());
    m_from->setEnabled(m_dateUse->isChecked());
    m_to->setEnabled(m_dateUse->isChecked());
    m_ageCount->setEnabled(m_ageUse->isChecked());
    m_ageType->setEnabled(m_ageUse->isChecked());
    // The list type is spelled out because the three pointers have different classes, from which
    // no common type can be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{m_sizeSign, m_sizeCount, m_sizeType})
        w->setEnabled(m_sizeUse->isChecked());
}

void TTypesPage::ContextMenu(const QPoint &pos)
{
    const QModelIndex at = m_tree->indexAt(pos);
    // Modify and Remove need a format. Empty space and category rows leave both disabled, while
    // the other entries work anywhere in the tree.
    const bool onFormat = at.isValid() && !at.data(TFileTypesModel::IsCategoryRole).toBool();
    QMenu menu(this);
    menu.addAction(LangStr("&Check All", "strCheckAll"), m_model, &TFileTypesModel::CheckAll);
    menu.addAction(LangStr("&Uncheck All", "strUncheckAll"), m_model, &TFileTypesModel::UncheckAll);
    menu.addAction(LangStr("&Inverse Check", "strInverseCheck"), m_model, &TFileTypesModel::InverseCheck);
    menu.addSeparator();
    menu.addAction(LangStr("&Add...", "strFormatAdd"), this, [this] { EditFormat(true); });
    menu.addAction(LangStr("&Modify...", "strFormatModify"), this, [this] { EditFormat(false); })
        ->setEnabled(onFormat);
    menu.addAction(
            LangStr("&Remove...", "strFormatRemove"), this,
            [this] {
                // The tree hands out proxy indexes and the model accepts only its own, hence the
                // mapping. The cast relies on the constructor having given the tree a TIconModel.
                m_model->RemoveFormat(
                    static_cast<QIdentityProxyModel *>(m_tree->model())->mapToSource(m_tree->currentIndex()),
                    m_questions);
            })
        ->setEnabled(onFormat);
    menu.addSeparator();
    menu.addAction(LangStr("Reset to &Defaults", "strFormatResetDefaults"), this,
                   [this] { m_model->ResetToDefaults(m_store); });
    // The position is relative to the viewport, not to the tree widget. exec waits for the choice,
    // so the menu can live on the stack.
    menu.exec(m_tree->viewport()->mapToGlobal(pos));
}

// Serves both Add and Modify. The null pointer in current marks the adding case, both when the
// dialog is filled and when its result is applied.
void TTypesPage::EditFormat(bool add)
{
    const QModelIndex source =
        static_cast<QIdentityProxyModel *>(m_tree->model())->mapToSource(m_tree->currentIndex());
    TFormat *current = add ? nullptr : m_model->FormatAt(source);
    // The conditional yields a temporary copy of the format, so cancelling the dialog leaves the
    // model's own entry as it was.
    TFormatDialog dialog(current ? *current : TFormat(), m_formats, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (current)
        m_model->ModifyFormat(source, dialog.Values());
    else
        m_model->AddFormat(dialog.Values());
}
