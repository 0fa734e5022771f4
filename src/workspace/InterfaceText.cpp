/*
 * Produces interface texts in the language the active account's preferences name, and turns
 * inserted values into text. L() and LL() go through lookup(), which returns the Simplified key
 * itself, a catalog entry, or for Traditional a converted key; L() then fills the placeholders
 * with strings that the detail::describe() overloads have made. A() and displayDictionaryText()
 * share the conversion but bypass the catalog. The catalog is read from a resource at the first
 * lookup that needs it and kept in loadedCatalog, guarded by catalogMutex.
 */
#include "workspace/InterfaceText.h"

#include "platform/Resources.h"
#include "platform/ScriptTransform.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

namespace parvane {
namespace {

using Table = QHash<QString, QString>;

// Both tables are keyed by the Simplified text. Empty tables are a valid state: lookups then fall
// back to conversion or to the key.
struct Catalog {
    Table traditional;
    Table english;
};

std::mutex catalogMutex;
std::optional<Catalog> loadedCatalog;

// Reads one language's member; any value that is not a string makes the whole file unreadable.
bool readTable(const QJsonObject& root, const char* code, Table& table) {
    const QJsonValue member = root.value(QLatin1String(code));
    // A language that is absent is no error; its table just stays empty.
    if (member.isUndefined())
        return true;
    if (!member.isObject())
        return false;
    const QJsonObject object = member.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return false;
        table.insert(it.key(), it.value().toString());
    }
    return true;
}

// All or nothing: text that does not parse, or one value of the wrong type, gives an empty catalog
// rather than a partial one.
Catalog decodeCatalog(const QByteArray& bytes) {
    Catalog catalog;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return catalog;
    const QJsonObject root = document.object();
    // Every member holds a string-to-string object, or the file counts as unreadable.
    for (auto it = root.begin(); it != root.end(); ++it) {
        // This walk also covers languages that are not read below, so a number inside an unused
        // language's object rejects the file as well.
        if (!it.value().isObject())
            return catalog;
        const QJsonObject table = it.value().toObject();
        for (auto entry = table.begin(); entry != table.end(); ++entry)
            if (!entry.value().isString())
                return catalog;
    }
    // Filled apart from the result, so that a failure in the second table also drops the entries
    // of the first.
    Catalog parsed;
    if (!readTable(root, "zh-Hant", parsed.traditional) ||
        !readTable(root, "en-GB", parsed.english))
        return catalog;
    return parsed;
}

Catalog loadCatalog() {
    const std::optional<QByteArray> bytes =
        Resources::read(QStringLiteral("InterfaceTranslations.json"));
    // A missing resource gives an empty catalog, which catalog() keeps like any other, so the read
    // is not tried again at each lookup.
    return bytes ? decodeCatalog(*bytes) : Catalog();
}

// The returned reference is used after the lock is released. It stays valid because loadedCatalog
// is not replaced once set, except after the test hook clears it, so that hook must not run during
// a lookup.
const Catalog& catalog() {
    std::lock_guard lock(catalogMutex);
    if (!loadedCatalog)
        loadedCatalog = loadCatalog();
    return *loadedCatalog;
}

// Words whose 复 the character transforms write as 復 where it is 複 or 覆.
constexpr std::pair<const char16_t*, const char16_t*> fuWords[] = {
    {u"重復", u"重複"}, {u"反復", u"反覆"}, {u"回復", u"回覆"}, {u"答復", u"答覆"}};

// The interface's words that the character transforms leave in mainland usage, in the Taiwan
// usage the Traditional catalog is written in, so that the Traditional interface reads one
// vocabulary whether a text comes from the catalog or is converted. A word that holds another
// comes before it ("文件夾" before "文件", "退出帳號" before "帳號").
constexpr std::pair<const char16_t*, const char16_t*> taiwanWords[] = {
    {u"退出賬號", u"登出帳號"}, {u"賬號", u"帳號"},     {u"賬戶", u"帳戶"},
    {u"登錄", u"登入"},         {u"當前", u"目前"},     {u"服務器", u"伺服器"},
    {u"服務端", u"伺服器端"},   {u"網絡", u"網路"},     {u"聯網", u"連網"},
    {u"在線", u"線上"},         {u"信息", u"資訊"},     {u"消息", u"訊息"},
    {u"文件夾", u"資料夾"},     {u"文件", u"檔案"},     {u"文本", u"文字"},
    {u"數據", u"資料"},         {u"創建", u"建立"},     {u"設置", u"設定"},
    {u"重置", u"重設"},         {u"默認", u"預設"},     {u"加載", u"載入"},
    {u"刷新", u"重新整理"},     {u"導入", u"匯入"},     {u"導出", u"匯出"},
    {u"反饋", u"回饋"},         {u"用戶", u"使用者"},   {u"軟件", u"軟體"},
    {u"支持", u"支援"},         {u"保存", u"儲存"},     {u"打開", u"開啟"},
    {u"郵箱", u"電子郵件"},     {u"實時", u"即時"},     {u"字符", u"字元"},
    {u"設備", u"裝置"},         {u"密鑰", u"金鑰"},     {u"超時", u"逾時"},
    {u"響應", u"回應"},         {u"搜索", u"搜尋"},     {u"訪問", u"存取"},
    {u"校驗", u"驗證"},         {u"安裝包", u"安裝檔"}, {u"緩存", u"快取"},
    {u"界面", u"介面"},         {u"質量", u"品質"},     {u"視頻", u"影片"},
    {u"音頻", u"音訊"},         {u"屏幕", u"螢幕"},     {u"菜單", u"選單"},
    {u"窗口", u"視窗"},         {u"鏈接", u"連結"},     {u"內存", u"記憶體"},
    {u"磁盤", u"磁碟"},         {u"甚麼", u"什麼"},     {u"會話里", u"對話裡"},
    {u"會話", u"對話"},         {u"連接", u"連線"},     {u"識別", u"辨識"},
    {u"發送", u"傳送"},         {u"兼容", u"相容"},     {u"配置", u"設定"},
    {u"返回的", u"傳回的"},     {u"返回了", u"傳回了"}, {u"返回錯誤", u"傳回錯誤"},
    {u"每周", u"每週"},         {u"本周", u"本週"},     {u"上周", u"上週"},
    {u"下周", u"下週"},         {u"整周", u"整週"},     {u"周一", u"週一"},
    {u"周二", u"週二"},         {u"周三", u"週三"},     {u"周四", u"週四"},
    {u"周五", u"週五"},         {u"周六", u"週六"},     {u"周日", u"週日"},
};

// `text` in Traditional characters through `transform`, with the 复 words above mended, and
// for an interface text (not a dictionary's) in the interface's Taiwan usage.
QString toTraditional(const QString& text, const char* transform, bool interfaceText = true) {
    // When the transform gives nothing, the text goes on unconverted and the replacements below
    // still run on it.
    QString converted = ScriptTransform::apply(text, transform).value_or(text);
    // The pairs are written in Traditional characters, so they can match only after the transform.
    // Each pair works on the output of those before it: a new pair's right side must not contain a
    // later pair's left side, unless a second change is wanted. "账号" becomes "賬號" by the transform
    // and "帳號" by its pair.
    for (const auto& [wrong, right] : fuWords)
        converted.replace(QString::fromUtf16(wrong), QString::fromUtf16(right));
    if (interfaceText)
        for (const auto& [mainland, taiwan] : taiwanWords)
            converted.replace(QString::fromUtf16(mainland), QString::fromUtf16(taiwan));
    return converted;
}

QString lookup(const QString& key, InterfaceLanguage language) {
    // The keys are the Simplified texts themselves, so this language needs no catalog and does not
    // load it.
    if (language == InterfaceLanguage::simplified)
        return key;
    const Catalog& texts = catalog();
    const Table& table =
        language == InterfaceLanguage::traditional ? texts.traditional : texts.english;
    if (auto it = table.constFind(key); it != table.constEnd())
        return it.value();
    // Only Traditional can be derived from the key; an English text without an entry shows the
    // Simplified key.
    if (language == InterfaceLanguage::traditional)
        return toTraditional(key, "Simplified-Traditional");
    return key;
}

// Replaces "{digits}" by the value at that index; placeholders out of range stay as written.
QString fill(const QString& text, const QStringList& values) {
    // One pass from left to right over the text alone: inserted values are not scanned again, so a
    // value that contains "{1}" appears as written. "{0} / {2}" with the single value "a" gives "a
    // / {2}".
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == QLatin1Char('{')) {
            qsizetype j = i + 1;
            while (j < n && text[j] >= QLatin1Char('0') && text[j] <= QLatin1Char('9'))
                ++j;
            // Needs at least one digit and the closing brace. "{}", "{x}" and an unfinished "{1"
            // fail here and are copied character by character below.
            if (j > i + 1 && j < n && text[j] == QLatin1Char('}')) {
                bool ok = false;
                const qint64 index = text.mid(i + 1, j - i - 1).toLongLong(&ok);
                // A number too large for 64 bits leaves ok false and is copied with its braces,
                // like an index past the last value.
                if (ok && index >= 0 && index < values.size())
                    result += values[qsizetype(index)];
                else
                    result += text.mid(i, j - i + 1);
                i = j + 1;
                continue;
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

} // namespace

// A key translated in both tables counts twice.
qsizetype decodedCatalogEntries(const QByteArray& bytes) {
    const Catalog decoded = decodeCatalog(bytes);
    return decoded.traditional.size() + decoded.english.size();
}

namespace detail {

QString describe(const QString& value) {
    return value;
}
QString describe(QStringView value) {
    return value.toString();
}
QString describe(const char* value) {
    return QString::fromUtf8(value);
}
QString describe(QChar value) {
    return QString(value);
}
QString describe(char value) {
    return QString::fromUtf8(&value, 1);
}
QString describe(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

namespace {

// Decimal notation for magnitudes from 10^-4 up to the largest run of exactly representable
// integers (2^53 for double, 2^24 for float), exponential notation outside; always a "." or
// an "e", so a whole number reads "3.0"; at least two exponent digits.
template <std::floating_point F> QString describeFloating(F value, F exactIntegerLimit) {
    // NaN and the infinities have no digits or exponent to take apart, so they must leave before
    // the parsing below.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Negative zero compares equal to 0, so only signbit can tell the two apart.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Without a precision, to_chars writes the fewest digits that read back as the same value. The
    // longest double takes 24 characters, as in "-1.7976931348623157e+308", so the buffer cannot
    // run out and the error code is not looked at.
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, size_t(end - buffer));
    const bool negative = text.front() == '-';
    const size_t e = text.find('e');
    // The digits are gathered without sign and point, to be placed anew from the exponent: 1234.5
    // arrives as "1.2345e+03" and leaves "12345" with exponent 3.
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    const int exponent = std::stoi(std::string(text.substr(e + 1)));

    std::string out = negative ? "-" : "";
    // The limit itself is still written in decimal, as the comparison is strict. 0.0001 has
    // exponent -4 and stays decimal; 0.00001 becomes "1e-05".
    if (exponent < -4 || std::fabs(value) > exactIntegerLimit) {
        out += digits[0];
        // A single digit gets no point, so 1e16 reads "1e+16" and not "1.0e+16".
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::abs(exponent));
        // Pads one-digit exponents only: 5 becomes "05", while 300 stays "300".
        out += (magnitude.size() < 2 ? "0" : "") + magnitude;
    } else if (exponent >= 0) {
        // The number of digits before the point. For 1234.5 it is 4, which splits "12345" into
        // "1234" and "5".
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            // Too few digits to reach the point are made up with zeros: 1500 has digits "15" and
            // exponent 3, so two zeros and ".0" give "1500.0".
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        // The exponent counts the zeros after the point plus one: 0.00025 has digits "25" and
        // exponent -4, so three zeros precede them.
        out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

QString describe(double value) {
    return describeFloating(value, 9007199254740992.0);
}
// Float keeps its own path because the shortest digits depend on the type: 0.1f widened to double
// would print as 0.10000000149011612 instead of 0.1.
QString describe(float value) {
    return describeFloating(value, 16777216.0f);
}

} // namespace detail

QString rawValue(InterfaceLanguage language) {
    switch (language) {
    case InterfaceLanguage::simplified:
        return QStringLiteral("zh-Hans");
    case InterfaceLanguage::traditional:
        return QStringLiteral("zh-Hant");
    case InterfaceLanguage::english:
        return QStringLiteral("en-GB");
    }
    // A value outside the enum still yields a usable language code, so locale() has a real name to
    // build from.
    return QStringLiteral("zh-Hans");
}

std::optional<InterfaceLanguage> interfaceLanguageFromRaw(const QString& raw) {
    for (InterfaceLanguage language : allInterfaceLanguages)
        if (rawValue(language) == raw)
            return language;
    return std::nullopt;
}

QString label(InterfaceLanguage language) {
    switch (language) {
    case InterfaceLanguage::simplified:
        return QStringLiteral("简体中文");
    case InterfaceLanguage::traditional:
        return QStringLiteral("繁體中文");
    case InterfaceLanguage::english:
        return QStringLiteral("English");
    }
    return {};
}

QLocale locale(InterfaceLanguage language) {
    return QLocale(rawValue(language));
}

QString aiOutputInstruction(InterfaceLanguage language) {
    switch (language) {
    case InterfaceLanguage::simplified:
        return QStringLiteral(
            "Write the response in Simplified Chinese (zh-Hans; 简体中文). Use Simplified "
            "characters, even if the transcript, question or previous replies are in Traditional "
            "Chinese or English.");
    case InterfaceLanguage::traditional:
        return QStringLiteral(
            "Write the response in Traditional Chinese (zh-Hant, Taiwan usage; 繁體中文). Use "
            "Traditional characters, even if the transcript, question or previous replies are in "
            "Simplified Chinese or English.");
    case InterfaceLanguage::english:
        return QStringLiteral("Write the response in British English (en-GB), even if the "
                              "transcript, question or conversation history is in Chinese.");
    }
    return {};
}

InterfaceLanguage currentInterfaceLanguage() {
    return Preferences::read(AccountWorkspace::defaults(), Preferences::interfaceLanguage);
}

QString L(const InterfaceText& text) {
    // The lookup needs the key with its placeholders still in it, since that is how the catalog
    // holds it. Because placeholders carry an index, a translation may put the values in another
    // order.
    const QString translated = lookup(text.key, currentInterfaceLanguage());
    if (text.values.isEmpty())
        return translated;
    return fill(translated, text.values);
}

QString LL(const QString& key) {
    return lookup(key, currentInterfaceLanguage());
}

QString A(const QString& simplified, const QString& english,
          const std::optional<QString>& traditional) {
    switch (currentInterfaceLanguage()) {
    case InterfaceLanguage::simplified:
        return simplified;
    case InterfaceLanguage::english:
        return english;
    case InterfaceLanguage::traditional:
        // A given third text is returned as it is, without conversion or word replacement.
        if (traditional)
            return *traditional;
        return toTraditional(simplified, "Hans-Hant");
    }
    return simplified;
}

QString displayDictionaryText(const QString& text) {
    // English readers get the Simplified text too, because no translation is looked up for
    // dictionary texts.
    if (currentInterfaceLanguage() != InterfaceLanguage::traditional)
        return text;
    // A dictionary's words are its own: only their characters change.
    return toTraditional(text, "Simplified-Traditional", false);
}

QString displayLessonName(const QString& name) {
    // Other names are not looked up, so a lesson whose name happens to equal a catalog key keeps
    // that name in every language.
    if (name == QStringLiteral("未排课"))
        return LL(QStringLiteral("未排课"));
    return name;
}

void reloadInterfaceCatalogForTesting() {
    // Takes the same lock as catalog(), so the reset cannot fall in the middle of a load.
    std::lock_guard lock(catalogMutex);
    loadedCatalog.reset();
}

} // namespace parvane
