#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The skin component: the application's style sheet, read from the skin that
// SkinStore names, with the sections of the control kinds SkinControls names.
// A style sheet of the application styles every window made later on its own
// (dialogs and message boxes too). The other settings are kept as the layout
// gives them: no control carries DisableTag and the window has no menu, so
// they change nothing drawn.
class TSkinData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString SkinStore READ skinStore WRITE setSkinStore)
    Q_PROPERTY(QString Version READ version CONSTANT)
    Q_PROPERTY(int DisableTag READ disableTag WRITE setDisableTag)
    Q_PROPERTY(SkinFormType SkinFormtype READ skinFormtype WRITE setSkinFormtype)
    Q_PROPERTY(SkinControls SkinControls READ skinControls WRITE setSkinControls)
    Q_PROPERTY(bool MenuUpdate READ menuUpdate WRITE setMenuUpdate)
    Q_PROPERTY(bool MenuMerge READ menuMerge WRITE setMenuMerge)

public:
    enum SkinFormType
    {
        sfMainform,    // every window of the program
        sfOnlyThisForm // only the window that owns the component
    };
    Q_ENUM(SkinFormType)

    enum SkinControl
    {
        xcMainMenu = 0x00001,
        xcPopupMenu = 0x00002,
        xcToolbar = 0x00004,
        xcCombo = 0x00008,
        xcCheckBox = 0x00010,
        xcRadioButton = 0x00020,
        xcProgress = 0x00040,
        xcScrollbar = 0x00080,
        xcEdit = 0x00100,
        xcButton = 0x00200,
        xcSpeedButton = 0x00400, // tool buttons (bitmap and speed buttons)
        xcSpin = 0x00800,
        xcPanel = 0x01000,
        xcGroupBox = 0x02000,
        xcStatusBar = 0x04000,
        xcTab = 0x08000,
        xcTrackBar = 0x10000,
        xcForm = 0x20000, // window background
        xcAll = 0x3ffff
    };
    Q_DECLARE_FLAGS(SkinControls, SkinControl)
    Q_FLAG(SkinControls)

    explicit TSkinData(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    QString skinStore() const { return m_skinStore; }
    void setSkinStore(const QString &store);

    static QString version() { return QStringLiteral("5.40.07.15"); }

    int disableTag() const { return m_disableTag; }
    void setDisableTag(int tag) { m_disableTag = tag; }

    SkinFormType skinFormtype() const { return m_formType; }
    void setSkinFormtype(SkinFormType type);

    SkinControls skinControls() const { return m_controls; }
    void setSkinControls(SkinControls controls);

    bool menuUpdate() const { return m_menuUpdate; }
    void setMenuUpdate(bool on) { m_menuUpdate = on; }
    bool menuMerge() const { return m_menuMerge; }
    void setMenuMerge(bool on) { m_menuMerge = on; }

    // The style sheet the current SkinStore and SkinControls produce.
    QString styleSheet() const;
    // Keeps the preamble and the "/* @kind name */" sections of enabled kinds.
    static QString filterSections(const QString &source, SkinControls controls);

signals:
    void activeChanged(bool active);

private:
    void apply();
    void remove();
    QWidget *ownerWindow() const;

    QString m_skinStore = QStringLiteral("(Good)");
    int m_disableTag = 99;
    SkinFormType m_formType = sfMainform;
    SkinControls m_controls = xcAll;
    bool m_menuUpdate = true;
    bool m_menuMerge = false;
    bool m_active = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSkinData::SkinControls)
