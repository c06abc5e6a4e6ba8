#include "console/widgets.h"

#include "console/key_text_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>

namespace lx730::console {

namespace {

void registerFontSubstitutes() {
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
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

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

void applyConsoleLook(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kConsoleBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setFont(consoleFont());
}

void centreOnOwner(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget();
    if (!owner)
        return;
    // move() places the frame, so the frame is what gets centred.
    const QRect ownerFrame = owner->window()->frameGeometry();
    dialog->move(ownerFrame.center() - QRect(QPoint(), dialog->frameGeometry().size()).center());
}

QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption, int left,
                         int top, int width, int height) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, width, height);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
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

GbkLengthValidator::GbkLengthValidator(int maxBytes, QObject* parent)
    : QValidator(parent), maxBytes_(maxBytes) {}

QValidator::State GbkLengthValidator::validate(QString& input, int&) const {
    const auto length = keyTextLength(input);
    return length && *length <= maxBytes_ ? Acceptable : Invalid;
}

void limitToKeyText(QLineEdit* edit, int maxBytes) {
    edit->setValidator(new GbkLengthValidator(maxBytes, edit));
}

} // namespace lx730::console
