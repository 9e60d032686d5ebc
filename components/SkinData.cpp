#include "components/SkinData.h"

#include "core/Log.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

// Outside any namespace: Q_INIT_RESOURCE declares a global function. The call
// also keeps the resource object from being dropped when linking the static library.
static void initSkinResources()
{
    Q_INIT_RESOURCE(tolvane);
}

namespace {

struct KindEntry
{
    TSkinData::SkinControl kind;
    const char *name;
};

constexpr KindEntry kKinds[] = {
    {TSkinData::xcMainMenu, "mainmenu"},
    {TSkinData::xcPopupMenu, "popupmenu"},
    {TSkinData::xcToolbar, "toolbar"},
    {TSkinData::xcCombo, "combobox"},
    {TSkinData::xcCheckBox, "checkbox"},
    {TSkinData::xcRadioButton, "radiobutton"},
    {TSkinData::xcProgress, "progressbar"},
    {TSkinData::xcScrollbar, "scrollbar"},
    {TSkinData::xcEdit, "edit"},
    {TSkinData::xcButton, "button"},
    {TSkinData::xcSpeedButton, "toolbutton"},
    {TSkinData::xcSpin, "spinbox"},
    {TSkinData::xcPanel, "panel"},
    {TSkinData::xcGroupBox, "groupbox"},
    {TSkinData::xcStatusBar, "statusbar"},
    {TSkinData::xcTab, "tabbar"},
    {TSkinData::xcTrackBar, "trackbar"},
    {TSkinData::xcForm, "window"},
};

// The name in a section marker "/* @kind NAME */" alone on its line, else
// empty. Read by hand: a regular expression would load PCRE2 and compile it at
// every start for this one pattern.
QStringView sectionKind(QStringView line)
{
    line = line.trimmed();
    if (line.size() < 4 || !line.startsWith(u"/*") || !line.endsWith(u"*/"))
        return {};
    const QStringView inner = line.sliced(2, line.size() - 4).trimmed();
    const QStringView keyword = u"@kind";
    if (inner.size() <= keyword.size() || !inner.startsWith(keyword) ||
        !inner.at(keyword.size()).isSpace())
        return {};
    const QStringView name = inner.sliced(keyword.size()).trimmed();
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != u'_')
            return {};
    }
    return name;
}

} // namespace

TSkinData::TSkinData(QObject *parent) : QObject(parent)
{
    initSkinResources();
}

void TSkinData::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        apply();
    else
        remove();
    emit activeChanged(active);
}

void TSkinData::setSkinStore(const QString &store)
{
    if (store == m_skinStore)
        return;
    m_skinStore = store;
    if (m_active)
        apply();
}

void TSkinData::setSkinFormtype(SkinFormType type)
{
    if (type == m_formType)
        return;
    if (m_active)
        remove();
    m_formType = type;
    if (m_active)
        apply();
}

void TSkinData::setSkinControls(SkinControls controls)
{
    if (controls == m_controls)
        return;
    m_controls = controls;
    if (m_active)
        apply();
}

QString TSkinData::filterSections(const QString &source, SkinControls controls)
{
    QString out;
    bool keep = true; // the preamble before the first section
    for (const QStringView line : QStringView(source).split(u'\n')) {
        const QStringView name = sectionKind(line);
        if (!name.isEmpty()) {
            keep = true; // a section no switch knows about cannot be turned off
            for (const KindEntry &entry : kKinds) {
                if (name == QLatin1String(entry.name))
                    keep = controls.testFlag(entry.kind);
            }
        }
        if (keep) {
            out += line;
            out += u'\n';
        }
    }
    return out;
}

QString TSkinData::styleSheet() const
{
    // "(Name)" names a built-in skin; anything else is a .qss file path.
    QString path = m_skinStore.trimmed();
    if (path.startsWith(u'(') && path.endsWith(u')'))
        path = QStringLiteral(":/skins/%1.qss").arg(path.mid(1, path.size() - 2));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcSkin).noquote() << "cannot load skin" << m_skinStore;
        return {};
    }
    return filterSections(QString::fromUtf8(file.readAll()), m_controls);
}

QWidget *TSkinData::ownerWindow() const
{
    for (QObject *o = parent(); o; o = o->parent()) {
        if (o->isWidgetType())
            return static_cast<QWidget *>(o)->window();
    }
    return nullptr;
}

void TSkinData::apply()
{
    const QString sheet = styleSheet();
    QWidget *owner = ownerWindow();
    if (m_formType == sfOnlyThisForm && owner)
        owner->setStyleSheet(sheet);
    else
        qApp->setStyleSheet(sheet); // also windows made later: dialogs, message boxes
}

void TSkinData::remove()
{
    QWidget *owner = ownerWindow();
    if (m_formType == sfOnlyThisForm && owner)
        owner->setStyleSheet(QString());
    else
        qApp->setStyleSheet(QString());
}
