/*
 * Shows the record of one found file or folder as a form of read-only labels, filled once in the
 * constructor. The "..." button looks up the parent's record by Id and opens the same dialog on
 * it, so a user can climb folder by folder, with one modal dialog on top of another. The element
 * and the formats are held by reference and must outlive the dialog.
 */
#include "recovery/gui/FilePropertiesDialog.h"

#include "recovery/BaseElement.h"
#include "recovery/MessageFormat.h"
#include "recovery/gui/SizeText.h"
#include "recovery/gui/WizardIcons.h"

#include "common/Language.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Turns a Windows FILETIME into local date and time text; zero means that no time is known.
QString timeText(uint64_t fileTime)
{
    if (fileTime == 0)
        return LangStr("Unknown", "strUnknown");
    // FILETIME counts 100 ns steps from 1601, so 10000 of them make a millisecond, and the
    // constant is the distance from 1601 to 1970 in milliseconds. For example, 116444736000000000
    // / 10000 - 11644473600000 = 0, the start of 1970 in UTC. Dividing before the cast keeps large
    // values within qint64, and earlier dates come out negative.
    const qint64 ms = qint64(fileTime / 10000) - 11644473600000LL;
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

// Picks the icon from the record's flags. Deleted is tested before "contains deleted", so a folder
// with both flags gets the deleted icon, in line with StatusText.
QIcon kindIcon(const TBaseElement &e)
{
    const uint16_t f = e.Flags();
    if (f & FOUND_FLAG_FOLDER) {
        if (f & FOUND_FLAG_DELETED)
            return WizardIcons::Themed("folder-grey", "folder-deleted");
        if (f & FOUND_FLAG_CONTAINS_DELETED)
            return WizardIcons::Themed("folder-open", "folder-with-deleted");
        return WizardIcons::Themed("folder", "folder");
    }
    if (f & FOUND_FLAG_DELETED)
        return WizardIcons::Themed("user-trash-full", "file-deleted");
    return WizardIcons::Themed("text-x-generic", "file");
}

} // namespace

// Deleted wins when both flags are set; a record with neither is live.
QString TFilePropertiesDialog::StatusText(uint16_t flags)
{
    if (flags & FOUND_FLAG_DELETED)
        return LangStr("Deleted", "strDeleted");
    if (flags & FOUND_FLAG_CONTAINS_DELETED)
        return LangStr("Live, but contain deleted", "strLiveContainDeleted");
    return LangStr("Live", "strLive");
}

TFilePropertiesDialog::TFilePropertiesDialog(TBaseElement &element, const TDataStorage &formats,
                                             QWidget *parent)
    : QDialog(parent)
    , m_element(element)
    , m_formats(formats)
{
    setWindowTitle(element.DisplayName() + QLatin1Char(' ') + LangStr("Properties", "strPropertiesCaption"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(kindIcon(element).pixmap(32, 32));
    top->addWidget(icon);
    auto *name = new QLabel(element.DisplayName() + QStringLiteral(" (byte offset: ")
                            + ThousandsText(element.Offset()) + QLatin1Char(')'));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(name, 1);
    layout->addLayout(top);
    auto *form = new QFormLayout;
    auto *idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(FormatMessage(
                         QStringLiteral("%d, parent Id: %d"),
                         {QString::number(element.Record().Id), QString::number(element.Record().ParentId)})),
                     1);
    auto *parentButton = new QPushButton(QStringLiteral("..."));
    parentButton->setToolTip(LangStr("Properties of the parent folder", "strParentProperties"));
    // A ParentId of 0 or less means there is no parent to open.
    parentButton->setEnabled(element.Record().ParentId > 0);
    parentButton->setMaximumWidth(40);
    idRow->addWidget(parentButton);
    connect(parentButton, &QPushButton::clicked, this, &TFilePropertiesDialog::OpenParent);
    form->addRow(LangStr("Id:", "strId"), idRow);
    form->addRow(LangStr("Status:", "strStatus"), new QLabel(StatusText(element.Flags())));
    form->addRow(LangStr("Type:", "strType"), new QLabel(element.TypeName()));
    auto *location = new QLabel(element.Path());
    location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(LangStr("Location:", "strLocation"), location);
    // A negative size stands for unknown. It is shown as such in the Size row and raised to 0
    // here, so that SizeOnDisk gets no negative number.
    const qint64 size = qMax<qint64>(0, element.Size());
    form->addRow(LangStr("Size:", "strSize"),
                 new QLabel(element.Size() < 0 ? LangStr("Unknown", "strUnknown") : SizeWithBytes(size)));
    form->addRow(LangStr("Size on disk:", "strSizeOnDisk"), new QLabel(SizeWithBytes(SizeOnDisk(size))));
    form->addRow(LangStr("Created:", "strCreated"), new QLabel(timeText(element.Record().Created)));
    form->addRow(LangStr("Modified:", "strModified"), new QLabel(timeText(element.Record().Modified)));
    form->addRow(LangStr("Accessed:", "strAccessed"), new QLabel(timeText(element.Record().Accessed)));
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void TFilePropertiesDialog::OpenParent()
{
    // The parent is looked up at the click, not when the dialog opens. With no record, or one
    // marked as having no properties, the click does nothing.
    const TFoundFileRecord *rec = FileGetInfo(m_element.Record().ParentId);
    if (!rec || (rec->Flags & FOUND_FLAG_NO_PROPERTIES))
        return;
    TBaseElement parent(*rec, rec->Ordinal, &m_formats);
    // The parent element is built from the bare record, so the drive has to be carried over from
    // the child.
    parent.Drive = m_element.Drive;
    TFilePropertiesDialog dialog(parent, m_formats, this);
    // exec blocks until the inner dialog closes, which keeps the local parent element alive for as
    // long as that dialog refers to it.
    dialog.exec();
}
