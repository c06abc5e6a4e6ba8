#include "console/key_text_input.h"

#include "device/gbk.h"

#include <QCoreApplication>

#include <cstring>

namespace lx730::console {

std::optional<std::string> toKeyText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString fromKeyText(const char* bytes, size_t maxLength) {
    const size_t length = strnlen(bytes, maxLength);
    const auto utf8 = gbkToUtf8(std::string_view(bytes, length));
    if (utf8)
        return QString::fromStdString(*utf8);
    // Not GBK: show what can be shown rather than nothing.
    return QString::fromLatin1(bytes, static_cast<qsizetype>(length));
}

std::optional<int> keyTextLength(const QString& text) {
    const auto bytes = toKeyText(text);
    if (!bytes)
        return std::nullopt;
    return static_cast<int>(bytes->size());
}

QString fittingKeyText(const QString& before, const QString& inserted, const QString& after,
                       int maxBytes) {
    const auto surrounding = keyTextLength(before + after);
    if (!surrounding)
        return {};
    int room = maxBytes - *surrounding;
    QString kept;
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        // A character outside the Basic Multilingual Plane comes as two halves.
        const qsizetype units = inserted.at(i).isHighSurrogate() ? 2 : 1;
        const QString character = inserted.mid(i, units);
        i += units - 1;
        const auto length = keyTextLength(character);
        if (!length || *length > room)
            continue;
        kept += character;
        room -= *length;
    }
    return kept;
}

QString trimmedForKey(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString deviceFailureText(const QString& failureText, int32_t code) {
    return failureText + QString::number(code) +
           QCoreApplication::translate("lx730::console::KeyText",
                                       "\r\r请重新验证管理密码再做此操作！");
}

} // namespace lx730::console
