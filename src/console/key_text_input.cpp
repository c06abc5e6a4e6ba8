/*
 * Converts between Qt strings and the key's GBK bytes and applies the key text rule to text as
 * typed or as required. It also builds the failure messages for key calls, choosing the advice by
 * whether the code means the key is gone.
 */
#include "console/key_text_input.h"

#include "device/gbk.h"
#include "lx730/lx730.h"

#include <QCoreApplication>

#include <cstring>

namespace lx730::console {

std::optional<std::string> toKeyText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

KeyText checkedKeyText(const QString& text, KeyTextUse use) {
    const QByteArray utf8 = text.toUtf8();
    return keyTextFromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                           use);
}

QString fromKeyText(const char* bytes, size_t maxLength) {
    // strnlen stops at maxLength, so a field filled to the end without a zero byte is not read
    // past it.
    const size_t length = strnlen(bytes, maxLength);
    const auto utf8 = gbkToUtf8(std::string_view(bytes, length));
    if (utf8)
        return QString::fromStdString(*utf8);
    // Not GBK: show what can be shown rather than nothing.
    return QString::fromLatin1(bytes, static_cast<qsizetype>(length));
}

QString fittingKeyText(const QString& before, const QString& inserted, const QString& after) {
    QString kept;
    // Each character is tried together with everything kept so far and the text around it. A
    // character that fails is dropped and the next one is still tried, so one character GBK lacks
    // in the middle of pasted text does not stop what follows.
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        // A character outside the Basic Multilingual Plane comes as two halves.
        const qsizetype units = inserted.at(i).isHighSurrogate() ? 2 : 1;
        const QString character = inserted.mid(i, units);
        i += units - 1;
        if (checkedKeyText(before + kept + character + after, KeyTextUse::AsTyped).ok())
            kept += character;
    }
    return kept;
}

bool meansKeyRemoved(int32_t code) {
    switch (code) {
    case LX730_E_OPEN_PATH:
    case LX730_E_RECEIVE_NOT_OPEN:
    case LX730_E_GET_FEATURE:
    case LX730_E_SEND_NOT_OPEN:
    case LX730_E_SET_FEATURE:
    case LX730_E_NO_DEVICE:
        return true;
    default:
        return false;
    }
}

QString failureAdvice(int32_t code) {
    return meansKeyRemoved(code)
               ? QCoreApplication::translate("lx730::console::KeyText",
                                             "加密锁已被拔出，请插好锁后重新查找设备！")
               : QCoreApplication::translate("lx730::console::KeyText",
                                             "请重新验证管理密码再做此操作！");
}

QString deviceFailureText(const QString& failureText, int32_t code) {
    // An unknown handle gets the removed-key advice, while the text still shows the code as it was
    // returned.
    const int32_t advised = code == LX730_E_UNKNOWN_HANDLE ? LX730_E_NO_DEVICE : code;
    return failureText + QString::number(code) + QStringLiteral("\r\r") + failureAdvice(advised);
}

} // namespace lx730::console
