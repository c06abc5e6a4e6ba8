// Building blocks shared by the console's windows: the console's look (font,
// colour), controls placed at fixed pixel positions, and GBK-limited edits.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QValidator>

class QApplication;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lx730::console {

inline const QColor kConsoleBackground{244, 243, 238};

// SimSun at the given pixel height, with a substitute where SimSun is missing.
[[nodiscard]] QFont consoleFont(int pixelHeight = 12);
// A window's font: consoleFont() in Chinese, the system's UI font in English, 12 pixels.
[[nodiscard]] QFont windowFont();
// The console's background colour and windowFont() on a window.
void applyConsoleLook(QWidget* window);

// The platform's style, with "*" standing for each character of a password.
void installConsoleStyle(QApplication& application);
// Centres a dialog's frame on the window that owns it (call when it is shown).
void centreOnOwner(QWidget* dialog);

// Enter presses a push button that has the focus, in a dialog as in the main
// window; a dialog makes its action button the default for Enter elsewhere.
// A caption longer than width (a translation) grows the button leftwards.
QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption, int left,
                         int top, int width = 75, int height = 25);
// What a push button needs besides its caption's text to keep clear of its border.
[[nodiscard]] int captionMargins(const QPushButton& button);
QLabel* placeLabel(QWidget* parent, const char* name, const QString& text, int left, int top);
QLineEdit* placeEdit(QWidget* parent, const char* name, int left, int top, int width,
                     int height = 20);

// The places were made for the Chinese texts; a translation can be longer. Where
// a text runs into the control next to it, these set the two 4 pixels apart;
// where it fits, they do nothing.
// Moves widget left so that it ends before x = right.
void endBefore(QWidget* widget, int right);
// Moves control's left edge right of neighbour's right edge, keeping its own right edge.
void startAfter(QWidget* control, const QWidget* neighbour);
// Moves widget right to start 4 pixels or more after neighbour, keeping its width.
void moveAfter(QWidget* widget, const QWidget* neighbour);

// Refuses, as typed, text the key text rule refuses: what GBK cannot hold,
// a zero byte, more than 32 GBK bytes.
class KeyTextValidator : public QValidator {
  public:
    explicit KeyTextValidator(QObject* parent);
    State validate(QString& input, int& position) const override;
};

// Limits an edit to what the key can hold.
void limitToKeyText(QLineEdit* edit);

} // namespace lx730::console
