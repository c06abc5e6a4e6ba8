/*
 * Shared helpers that build and place the console's widgets and give them its look. Fonts come
 * from SimSun, with CJK substitutes registered once, and the application style masks passwords
 * with '*'. Placement helpers create buttons, labels and edits at fixed coordinates and then nudge
 * them clear of neighbours by a small gap. Edits limited to key text get a validator that accepts
 * only text passing checkedKeyText as typed, plus a filter that pastes just the part that fits.
 */
#include "console/widgets.h"

#include "console/key_text_input.h"
#include "console/language.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

namespace lx730::console {

namespace {

void registerFontSubstitutes() {
    // The static initialiser runs the lambda once, on the first call, so later consoleFont calls
    // do not add the substitutes again.
    [[maybe_unused]] static const bool registered = [] {
        const QStringList substitutes{QStringLiteral("AR PL UMing CN"),
                                      QStringLiteral("AR PL UMing TW"),
                                      QStringLiteral("Noto Serif CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("SimSun"), substitutes);
        QFont::insertSubstitutions(QStringLiteral("宋体"), substitutes);
        return true;
    }();
}

class ConsoleStyle : public QProxyStyle {
  public:
    // Every password-mode line edit in the application shows '*' for each hidden character.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The validator refuses a whole paste that would go past the limit; this
// pastes what fits instead, as typing the text would, from the keyboard and
// from the context menu.
class FittingPaste : public QObject {
  public:
    explicit FittingPaste(QLineEdit* edit) : QObject(edit), edit_(edit) {
        edit->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paste shortcuts are swallowed and replaced by the fitting paste; all other events pass
        // on.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            paste();
            return true;
        }
        // The edit's context menu is always replaced by the standard menu with its paste action
        // rerouted.
        if (event->type() == QEvent::ContextMenu) {
            showMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void paste() {
        if (edit_->isReadOnly())
            return;
        const QString text = edit_->text();
        // With a selection the paste replaces it; without one it inserts at the cursor, and the
        // replaced span is empty.
        const qsizetype start =
            edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
        const qsizetype end = start + edit_->selectedText().size();
        // fittingKeyText gets the text before, the clipboard text and the text after; its result
        // is inserted through the validator, as typing would be.
        edit_->insert(
            fittingKeyText(text.left(start), QGuiApplication::clipboard()->text(), text.mid(end)));
    }

    void showMenu(QPoint at) {
        QMenu* menu = edit_->createStandardContextMenu();
        if (QAction* pasteAction = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
            // Dropping the action's connections keeps the edit's own paste from running as well.
            pasteAction->disconnect();
            connect(pasteAction, &QAction::triggered, this, &FittingPaste::paste);
        }
        menu->exec(at);
        delete menu;
    }

    QLineEdit* edit_;
};

constexpr int kTextGap = 4;

// How far widget must move right to start clear of neighbour; 0 when it does.
int shiftPast(const QWidget* widget, const QWidget* neighbour) {
    const int neighbourEnd = neighbour->x() + neighbour->width();
    // Example: a neighbour at x 10 that is 80 wide ends at 90, so a widget at 85 moves 90 + 4 - 85
    // = 9.
    return neighbourEnd <= widget->x() ? 0 : neighbourEnd + kTextGap - widget->x();
}

} // namespace

void installConsoleStyle(QApplication& application) {
    application.setStyle(new ConsoleStyle);
}

QFont consoleFont(int pixelHeight) {
    registerFontSubstitutes();
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(pixelHeight);
    return font;
}

QFont windowFont() {
    // SimSun's Latin letters are a serif stand-in; English reads in the system's UI font.
    if (installedLanguage() != UiLanguage::English)
        return consoleFont();
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

void applyConsoleLook(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kConsoleBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setFont(windowFont());
}

void centreOnOwner(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget();
    if (!owner)
        return;
    // move() places the frame, so the frame is what gets centred.
    const QRect ownerFrame = owner->window()->frameGeometry();
    // Subtracting the centre of a frame-sized rectangle at the origin turns the owner's centre
    // into the dialog's top-left corner.
    dialog->move(ownerFrame.center() - QRect(QPoint(), dialog->frameGeometry().size()).center());
}

QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption, int left,
                         int top, int width, int height) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    QString text = caption;
    // Width of the caption without its '&' markers, plus the style's margin and both frame edges.
    const int needed =
        button->fontMetrics().horizontalAdvance(text.remove(u'&')) + captionMargins(*button);
    const int grown = std::max(width, needed);
    // A button that needs more than its width grows leftwards, keeping its right edge at left +
    // width.
    button->setGeometry(left + width - grown, top, grown, height);
    // Outside a dialog a button takes Enter only when set to.
    button->setAutoDefault(true);
    return button;
}

int captionMargins(const QPushButton& button) {
    const QStyle* style = button.style();
    return style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
}

QLabel* placeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* placeEdit(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(left, top, width, height);
    return edit;
}

void endBefore(QWidget* widget, int right) {
    if (widget->x() + widget->width() > right)
        widget->move(std::max(0, right - kTextGap - widget->width()), widget->y());
}

void startAfter(QWidget* control, const QWidget* neighbour) {
    const int shift = shiftPast(control, neighbour);
    // The left edge moves and the width shrinks by the same amount, so the right edge stays put.
    control->setGeometry(control->x() + shift, control->y(), control->width() - shift,
                         control->height());
}

void moveAfter(QWidget* widget, const QWidget* neighbour) {
    const int clear = neighbour->x() + neighbour->width() + kTextGap;
    // Unlike startAfter, this keeps the width and only ever moves the widget right.
    widget->move(std::max(widget->x(), clear), widget->y());
}

KeyTextValidator::KeyTextValidator(QObject* parent) : QValidator(parent) {}

QValidator::State KeyTextValidator::validate(QString& input, int&) const {
    // There is no Intermediate state: any edit that would make the text fail the check is refused
    // outright.
    return checkedKeyText(input, KeyTextUse::AsTyped).ok() ? Acceptable : Invalid;
}

void limitToKeyText(QLineEdit* edit) {
    edit->setValidator(new KeyTextValidator(edit));
    // The filter is parented to the edit, which owns it together with the validator.
    new FittingPaste(edit);
}

} // namespace lx730::console
