#include "components/StatusPanels.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolTip>

namespace {

constexpr int FixedPanelWidth = 100;
constexpr int TextIndent = 3;
// A smaller face than this is no longer readable: the text is cut instead.
constexpr qreal SmallestScale = 0.75;

// The platform's status-bar font, with every property marked as set so that
// the window's own font does not override it. Characters its face lacks come
// from `fallbacks` before the system's fallback fonts. The face it resolves to
// is named too: a generic name ("Sans Serif") would otherwise give way to
// `fallbacks` for every character.
QFont statusBarFont(const QStringList &fallbacks)
{
    const QFont platform = QApplication::font("QStatusBar");
    QStringList families =
        platform.families().isEmpty() ? QStringList{platform.family()} : platform.families();
    if (!fallbacks.isEmpty()) {
        const QString resolved = QFontInfo(platform).family();
        if (!families.contains(resolved))
            families.append(resolved);
        families.append(fallbacks);
    }
    QFont font;
    font.setFamilies(families);
    if (platform.pixelSize() > 0)
        font.setPixelSize(platform.pixelSize());
    else
        font.setPointSizeF(platform.pointSizeF());
    font.setWeight(platform.weight());
    font.setStyle(platform.style());
    // Smoothed as the platform draws it, whatever the window's text is drawn as.
    font.setStyleStrategy(platform.styleStrategy());
    return font;
}

QFont scaled(const QFont &base, qreal scale)
{
    QFont font = base;
    if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * scale)));
    else
        font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

// An object of the notification role: a screen reader speaks its name when it
// is shown (AT-SPI "showing"), wherever the focus is. Qt's AT-SPI bridge drops
// Alert events, and a name change is only spoken on the focused object.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

// The focus mark of the bar, drawn over its panels while the bar has the
// keyboard (shown only then); clicks go through it.
class FocusMark : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(parentWidget());
        option.rect = rect().adjusted(2, 4, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

// The bar as a screen reader meets it: a status bar whose press action
// follows its link, as a click does.
class StatusBarInterface : public QAccessibleWidget
{
public:
    explicit StatusBarInterface(QWidget *bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            QMetaObject::invokeMethod(widget(), "clicked");
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *announcerInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("Announcer") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    if (className == QLatin1String("StatusPanels") && object->isWidgetType())
        return new StatusBarInterface(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

StatusPanels::StatusPanels(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < PanelCount; ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setIndent(TextIndent);
        // Clicks belong to the bar.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_panels.at(size_t(i)) = label;
    }
    static const bool announcerKnown = (QAccessible::installFactory(announcerInterface), true);
    Q_UNUSED(announcerKnown);
    m_announcer = new Announcer(this);
    m_announcer->setObjectName(QStringLiteral("Announcer"));
    m_announcer->setGeometry(0, 0, 0, 0);
    m_announcer->hide();
    m_focusMark = new FocusMark(this);
    m_focusMark->setObjectName(QStringLiteral("FocusMark"));
    m_focusMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_focusMark->hide();
    setFocusPolicy(Qt::TabFocus);
    setFont(statusBarFont({}));
    placePanels();
    m_transientTimer.setSingleShot(true);
    connect(&m_transientTimer, &QTimer::timeout, this, [this] { clearTransient(m_transient); });
}

QString StatusPanels::panelText(Panel index) const
{
    return m_texts.at(size_t(index));
}

void StatusPanels::setPanelText(Panel index, const QString &text, qsizetype nameAt,
                                qsizetype nameLength)
{
    const bool named = nameAt >= 0 && nameLength > 0 && nameAt + nameLength <= text.size();
    const std::pair<qsizetype, qsizetype> name{named ? nameAt : -1, named ? nameLength : 0};
    if (m_texts.at(size_t(index)) == text && m_names.at(size_t(index)) == name)
        return;
    m_texts.at(size_t(index)) = text;
    m_names.at(size_t(index)) = name;
    showText(index);
}

QString StatusPanels::shownText(Panel index) const
{
    return index == Activity && !m_transient.isEmpty() ? m_transient : m_texts.at(size_t(index));
}

void StatusPanels::showTransient(const QString &text, int timeoutMs)
{
    m_transient = text;
    if (timeoutMs > 0)
        m_transientTimer.start(timeoutMs);
    else
        m_transientTimer.stop();
    showText(Activity);
}

void StatusPanels::clearTransient(const QString &text)
{
    if (m_transient.isEmpty() || m_transient != text)
        return;
    m_transient.clear();
    m_transientTimer.stop();
    showText(Activity);
}

void StatusPanels::setPanelCaption(Panel index, const QString &caption)
{
    m_captions.at(size_t(index)) = caption;
    panel(index)->setAccessibleDescription(caption);
    nameForAssistiveTech(index);
}

void StatusPanels::showText(Panel index)
{
    // While a label has no accessible name, QLabel reports each new text as a
    // name change itself: the name is given before the text and taken away
    // only after it, so that assistive technology hears of a change once.
    const bool named = !shownText(index).isEmpty() || !m_captions.at(size_t(index)).isEmpty();
    if (named)
        nameForAssistiveTech(index);
    fitText(index);
    if (!named)
        nameForAssistiveTech(index);
}

void StatusPanels::setFallbackFamilies(const QStringList &families,
                                       QFont::HintingPreference hinting)
{
    QFont font = statusBarFont(families);
    font.setHintingPreference(hinting);
    setFont(font);
}

void StatusPanels::nameForAssistiveTech(Panel index)
{
    // The panel's name is what it says; setAccessibleName reports each change
    // (NameChanged), so a screen reader hears every new activity text.
    const QString text = shownText(index);
    const QString name = text.isEmpty() ? m_captions.at(size_t(index)) : text;
    if (panel(index)->accessibleName() != name)
        panel(index)->setAccessibleName(name);
}

void StatusPanels::announce(const QString &text, bool urgent)
{
    // Hidden again at once: only the change to "showing" is spoken.
    m_announcer->setAccessibleName(text);
    m_announcer->show();
    m_announcer->hide();
    if (!urgent)
        return;
    // Windows plays its alert sound for this; AT-SPI ignores it.
    QAccessibleEvent alert(panel(Activity), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool StatusPanels::panelTextFits(Panel index) const
{
    return panel(index)->text() == shownText(index);
}

void StatusPanels::fitText(Panel index)
{
    QLabel *label = panel(index);
    const QString text = shownText(index);
    const int room = label->contentsRect().width() - 2 * TextIndent;
    // Before the first show the last panel has no width yet: fitting now would
    // try every smaller face in vain. The resize at the show fits it.
    if (room <= 0 && testAttribute(Qt::WA_PendingResizeEvent)) {
        label->setText(text);
        return;
    }
    const QFont base = font();
    QFont chosen = base;
    // Shrink in steps of about half a pixel until the text fits.
    for (qreal scale = 1.0; scale >= SmallestScale - 1e-9; scale -= 0.04) {
        chosen = scaled(base, scale);
        if (QFontMetrics(chosen).horizontalAdvance(text) <= room)
            break;
    }
    // Set, not inherited: under a style sheet a child takes the application's
    // font, not the bar's.
    label->setFont(chosen);
    const QFontMetrics metrics(chosen);
    const bool fits = metrics.horizontalAdvance(text) <= room;
    QString shown = text;
    if (!fits) {
        // A name in the panel's own text is shortened first, so what follows
        // it (the percentage) stays; anything else is cut at the end.
        const auto [at, length] = m_names.at(size_t(index));
        shown.clear();
        if (at >= 0 && text == m_texts.at(size_t(index))) {
            const QString name = text.mid(at, length);
            int nameRoom =
                room - (metrics.horizontalAdvance(text) - metrics.horizontalAdvance(name));
            // Shaping across the joins may differ by a pixel or two from the parts.
            for (; nameRoom > 0 && shown.isEmpty(); nameRoom -= 2) {
                const QString candidate = text.left(at) +
                                          metrics.elidedText(name, Qt::ElideMiddle, nameRoom) +
                                          text.mid(at + length);
                if (metrics.horizontalAdvance(candidate) <= room)
                    shown = candidate;
            }
        }
        if (shown.isEmpty())
            shown = metrics.elidedText(text, Qt::ElideRight, room);
    }
    label->setText(shown);
    label->setToolTip(chosen == base && fits ? QString() : text);
}

bool StatusPanels::event(QEvent *event)
{
    // The panels let mouse events through to the bar, tooltips included: a
    // panel whose text is drawn smaller or cut shows it whole.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (QLabel *label : m_panels) {
            if (!label->toolTip().isEmpty() && label->geometry().contains(help->pos())) {
                QToolTip::showText(help->globalPos(), label->toolTip(), this, label->geometry());
                return true;
            }
        }
    }
    return QStatusBar::event(event);
}

void StatusPanels::changeEvent(QEvent *event)
{
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (int i = 0; i < PanelCount; ++i)
            fitText(Panel(i));
    }
}

void StatusPanels::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    placePanels();
}

void StatusPanels::placePanels()
{
    // Panels are placed by hand: QStatusBar's own layout adds spacing that
    // would move the third panel off its 200-pixel start.
    const int top = 2;
    const int h = height() - top;
    panel(Copied)->setGeometry(0, top, FixedPanelWidth, h);
    panel(Remaining)->setGeometry(FixedPanelWidth, top, FixedPanelWidth, h);
    panel(Activity)->setGeometry(2 * FixedPanelWidth, top, qMax(0, width() - 2 * FixedPanelWidth),
                                 h);
    for (int i = 0; i < PanelCount; ++i)
        fitText(Panel(i));
    m_focusMark->setGeometry(rect());
    m_focusMark->raise();
}

void StatusPanels::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        emit clicked();
        return;
    default:
        QStatusBar::keyPressEvent(event);
    }
}

void StatusPanels::focusInEvent(QFocusEvent *event)
{
    QStatusBar::focusInEvent(event);
    m_focusMark->raise();
    m_focusMark->show();
}

void StatusPanels::focusOutEvent(QFocusEvent *event)
{
    QStatusBar::focusOutEvent(event);
    m_focusMark->hide();
}

void StatusPanels::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void StatusPanels::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

#include "StatusPanels.moc"
