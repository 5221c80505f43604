/*
 * Replaces the texts of a window and its named children with entries of the loaded language file,
 * and can undo that. TranslateForm derives the section from the window's object name, looks up a
 * key per component and text, and records the replaced and the applied text in a dynamic property
 * of the component. RetranslateForm uses these records to go back to English before it translates
 * again. It works with the file loaded at the time of the call, so a new language must be loaded
 * first.
 */
#include "common/gui/TranslateForm.h"

#include "common/Language.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// The tab widget that shows `page` as one of its tabs, with the tab's index.
QTabWidget *tabOf(QWidget *page, int *index)
{
    // QTabWidget keeps its pages in an internal stacked widget, so the tab widget is two levels
    // above the page. A page of an ordinary stacked widget fails the second cast.
    QWidget *stack = page->parentWidget();
    if (!qobject_cast<QStackedWidget *>(stack))
        return nullptr;
    auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(page);
    return *index >= 0 ? tabs : nullptr;
}

// The caption of a component, or a null text when it has none.
QString captionOf(QObject *object)
{
    // The first matching type decides. The general widget test has to come last, because buttons,
    // labels, groups, menus and docks are widgets too: a group box used as a tab page yields its
    // own title, not the tab's text. setCaption must keep the same order, or the remembered text
    // would not be the one replaced.
    if (auto *action = qobject_cast<QAction *>(object))
        return action->text();
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (auto *group = qobject_cast<QGroupBox *>(object))
        return group->title();
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->title();
    if (auto *dock = qobject_cast<QDockWidget *>(object))
        return dock->windowTitle();
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        int index = -1;
        if (QTabWidget *tabs = tabOf(widget, &index))
            return tabs->tabText(index);
    }
    return QString();
}

// Each translated text of a component is remembered with the English text it replaced, so
// that a later change of language can go back to English first. The record lives in a
// dynamic property: slot ("Caption", "Hint", "Items[2]"...) -> [English, applied].
constexpr const char *EnglishProperty = "bhEnglishTexts";

void remember(QObject *object, const QString &slot, const QString &current, const QString &applied)
{
    // toMap returns a copy, so the changed map has to be written back below. An object without the
    // property starts with an empty map.
    QVariantMap map = object->property(EnglishProperty).toMap();
    // Only the first call for a slot stores `current` as the English text. If "Cancel" became
    // "Abbrechen" and now becomes "Annuleren", the pair is ["Cancel", "Annuleren"], not
    // ["Abbrechen", "Annuleren"].
    QStringList pair = map.value(slot).toStringList();
    if (pair.size() != 2)
        pair = {current, applied};
    else
        pair[1] = applied;
    map.insert(slot, pair);
    object->setProperty(EnglishProperty, map);
}

// Sets the caption of a component that has one; false when it has none.
bool setCaption(QObject *object, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(text);
        return true;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->setText(text);
        return true;
    }
    if (auto *label = qobject_cast<QLabel *>(object)) {
        label->setText(text);
        return true;
    }
    if (auto *group = qobject_cast<QGroupBox *>(object)) {
        group->setTitle(text);
        return true;
    }
    if (auto *menu = qobject_cast<QMenu *>(object)) {
        menu->setTitle(text);
        return true;
    }
    if (auto *dock = qobject_cast<QDockWidget *>(object)) {
        dock->setWindowTitle(text);
        return true;
    }
    // Reached only by widgets without a caption of their own; such a widget counts as captioned
    // when it is a page of a tab widget.
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        int index = -1;
        if (QTabWidget *tabs = tabOf(widget, &index)) {
            tabs->setTabText(index, text);
            return true;
        }
    }
    return false;
}

bool setHint(QObject *object, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setToolTip(text);
        return true;
    }
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        widget->setToolTip(text);
        return true;
    }
    return false;
}

void translateLines(const TLanguageFile &file, const QString &section, const QString &prefix, QObject *object)
{
    auto *plain = qobject_cast<QPlainTextEdit *>(object);
    auto *rich = qobject_cast<QTextEdit *>(object);
    if (!plain && !rich)
        return;
    // Lines are numbered from 0, and an entry replaces its whole line. Numbers beyond the existing
    // text are not looked up.
    QStringList lines = (plain ? plain->toPlainText() : rich->toPlainText()).split(QLatin1Char('\n'));
    bool changed = false;
    for (int n = 0; n < lines.size(); ++n) {
        bool found = false;
        const QString value = file.value(section, prefix + QStringLiteral(".lines[%1]").arg(n), &found);
        if (found) { // an empty translation empties the line
            lines[n] = value;
            changed = true;
        }
    }
    // Setting the text again would reset the cursor and the undo history, so a box without any
    // entry is left alone.
    if (!changed)
        return;
    if (plain)
        plain->setPlainText(lines.join(QLatin1Char('\n')));
    else
        rich->setPlainText(lines.join(QLatin1Char('\n')));
}

void translateItems(const TLanguageFile &file, const QString &section, const QString &prefix, QObject *object)
{
    auto *combo = qobject_cast<QComboBox *>(object);
    if (!combo)
        return;
    for (int n = 0; n < combo->count(); ++n) {
        const QString value = file.value(section, prefix + QStringLiteral(".Items[%1]").arg(n));
        // Unlike a text line, a blank entry here keeps the existing item.
        if (!value.trimmed().isEmpty()) {
            // Has to come before setItemText, while the combo box still returns the old text.
            remember(combo, QStringLiteral("Items[%1]").arg(n), combo->itemText(n), value);
            combo->setItemText(n, value);
        }
    }
}

void translateColumns(const TLanguageFile &file, const QString &section, const QString &prefix,
                      QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    // A view directly inside a combo box is skipped; the entries of the box are handled by
    // translateItems.
    if (!view || !view->model() || qobject_cast<QComboBox *>(object->parent()))
        return;
    QAbstractItemModel *model = view->model();
    for (int n = 0; n < model->columnCount(); ++n) {
        const QString value = file.value(section, prefix + QStringLiteral(".Columns[%1].Caption").arg(n));
        if (!value.trimmed().isEmpty()) {
            // The record is kept on the view, not on its model, because restoreEnglish walks the
            // window's child objects and reaches the model through the view.
            remember(object, QStringLiteral("Columns[%1]").arg(n),
                     model->headerData(n, Qt::Horizontal, Qt::DisplayRole).toString(), value);
            model->setHeaderData(n, Qt::Horizontal, value, Qt::DisplayRole);
        }
    }
}

} // namespace

void TranslateForm(QWidget *window)
{
    // Held for the whole run, so all texts come from the same file even if another one is loaded
    // meanwhile.
    const std::shared_ptr<const TLanguageFile> file = LoadedLanguageFile();
    if (!file || !window)
        return;
    QString section = window->objectName();
    // Windows whose names differ only after the first underscore share a section: "EditForm_2"
    // reads "EditForm". A name that starts with an underscore leaves nothing to look up.
    const qsizetype underscore = section.indexOf(QLatin1Char('_'));
    if (underscore >= 0)
        section.truncate(underscore);
    if (section.isEmpty())
        return;

    const QString title = file->value(section, section + QLatin1String(".Caption"));
    if (!title.trimmed().isEmpty()) {
        remember(window, QStringLiteral("Title"), window->windowTitle(), title);
        window->setWindowTitle(title);
    }

    // Setting texts may replace internal children of a component (documents, layouts), so
    // the named components are collected first and held by guarded pointers.
    QList<QPointer<QObject>> components;
    // Searches all levels below the window but does not return the window itself, which is why its
    // title is handled separately above.
    const QList<QObject *> all = window->findChildren<QObject *>();
    for (QObject *object : all) {
        const QString name = object->objectName();
        // Qt gives its internal helper widgets names that begin with "qt_"; they are not
        // components of the form.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            components.append(object);
    }
    for (const QPointer<QObject> &guard : std::as_const(components)) {
        QObject *object = guard.data();
        // The pointer becomes null when an earlier step of this loop destroyed the object.
        if (!object)
            continue;
        const QString name = object->objectName();
        const QString prefix = section + QLatin1Char('.') + name;
        const QString caption = file->value(section, prefix + QLatin1String(".Caption"));
        if (!caption.trimmed().isEmpty()) {
            // Read before the change, and recorded only if setCaption found a caption to set.
            // Otherwise restoreEnglish would later work on a text that was never applied.
            const QString was = captionOf(object);
            if (setCaption(object, caption))
                remember(object, QStringLiteral("Caption"), was, caption);
        }
        const QString hint = file->value(section, prefix + QLatin1String(".Hint"));
        if (!hint.trimmed().isEmpty()) {
            // An action is not a widget, so the two tool tips need separate casts.
            const QString was = qobject_cast<QAction *>(object)   ? qobject_cast<QAction *>(object)->toolTip()
                                : qobject_cast<QWidget *>(object) ? qobject_cast<QWidget *>(object)->toolTip()
                                                                  : QString();
            if (setHint(object, hint))
                remember(object, QStringLiteral("Hint"), was, hint);
        }
        translateLines(*file, section, prefix, object);
        translateItems(*file, section, prefix, object);
        translateColumns(*file, section, prefix, object);
    }
}

namespace {

// Puts back the English text of every slot that still shows the translation applied to it.
void restoreEnglish(QObject *object)
{
    // A text is put back only while it still equals the applied translation. If "Start" was
    // translated to "Starten" and the program has since set "Stop", the "Stop" stays.
    const QVariantMap map = object->property(EnglishProperty).toMap();
    if (map.isEmpty())
        return;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QStringList pair = it.value().toStringList();
        if (pair.size() != 2)
            continue;
        const QString &english = pair.at(0), &applied = pair.at(1);
        const QString slot = it.key();
        auto *widget = qobject_cast<QWidget *>(object);
        auto *action = qobject_cast<QAction *>(object);
        if (slot == QLatin1String("Title")) {
            if (widget && widget->windowTitle() == applied)
                widget->setWindowTitle(english);
        } else if (slot == QLatin1String("Caption")) {
            if (captionOf(object) == applied)
                setCaption(object, english);
        } else if (slot == QLatin1String("Hint")) {
            const QString now = action ? action->toolTip() : widget ? widget->toolTip() : QString();
            if (now == applied)
                setHint(object, english);
        } else if (slot.startsWith(QLatin1String("Items["))) {
            auto *combo = qobject_cast<QComboBox *>(object);
            // Cuts the number out of the slot name: "Items[12]" loses its first 6 characters and
            // the closing bracket, leaving 12.
            const int n = slot.mid(6).chopped(1).toInt();
            // The list may have shrunk or been refilled since, so both the index and the text are
            // checked.
            if (combo && n < combo->count() && combo->itemText(n) == applied)
                combo->setItemText(n, english);
        } else if (slot.startsWith(QLatin1String("Columns["))) {
            auto *view = qobject_cast<QAbstractItemView *>(object);
            // The same with the 8 characters of "Columns[": "Columns[3]" gives 3.
            const int n = slot.mid(8).chopped(1).toInt();
            QAbstractItemModel *model = view ? view->model() : nullptr;
            if (model && n < model->columnCount()
                && model->headerData(n, Qt::Horizontal, Qt::DisplayRole).toString() == applied)
                model->setHeaderData(n, Qt::Horizontal, english, Qt::DisplayRole);
        }
    }
    // An invalid value removes a dynamic property. The next TranslateForm then records the texts
    // it finds as the new English ones, including any the program has changed.
    object->setProperty(EnglishProperty, QVariant());
}

} // namespace

void RetranslateForm(QWidget *window)
{
    if (!window)
        return;
    // Going back first matters when the new file lacks an entry the old one had: that text then
    // shows English instead of the previous language. With no file loaded TranslateForm returns at
    // once, so this step alone makes up the switch to English.
    restoreEnglish(window);
    const QList<QObject *> all = window->findChildren<QObject *>();
    for (QObject *object : all)
        restoreEnglish(object);
    TranslateForm(window);
}

void RetranslateOpenWindows()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // The object name supplies the section, so an unnamed window has nothing to look up.
        if (!w->objectName().isEmpty())
            RetranslateForm(w);
    }
}
