// Every catalog key written in the sources must have its Traditional Chinese and British
// English translations, with the same placeholders as the key. Keys are found where the
// sources call L("…", …), LL("…"), LL(QStringLiteral("…")) or mark a key with LK("…").
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Collects the catalog keys used in C++ text and compares them with a JSON catalog of
// translations. A Scanner walks one text with a single position and line count and yields a KeyUse
// for each key; problems then looks every use up in both languages and words the faults. The first
// two tests try the scanner and the comparison on small fixtures, and the third runs both over the
// real source tree. The remaining tests read the catalog alone and check the wording of its
// English and Traditional texts.
struct KeyUse {
    QString file;
    int line = 0;
    QString key;
};

// Letters outside ASCII count too. The null character that peek gives at the end of the text is no
// letter, so an identifier never starts there.
bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Appends one code point, its length chosen by size. U+5B57 lies below 0x10000 and takes three
// bytes: its top 4 bits give E5, the next 6 give AD and the last 6 give 97.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A small C++ lexer: enough to skip comments, character literals and numbers, and to read
// string literals (escapes, raw strings, encoding prefixes, adjacent literals joined).
class Scanner {
public:
    Scanner(const QString& text, const QString& file) : text_(text), file_(file) {}

    // Every branch consumes at least one character, so the loop ends. Comments, literals and
    // numbers are tried before identifiers, which keeps an L inside any of them from being taken
    // for a call.
    std::vector<KeyUse> keys() {
        std::vector<KeyUse> found;
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_];
            if (c == u'/' && peek(1) == u'/') {
                // Stops in front of the newline and leaves it to the next round, where advance
                // counts it. The bare increment would lose a line otherwise.
                while (pos_ < text_.size() && text_[pos_] != u'\n')
                    ++pos_;
            } else if (c == u'/' && peek(1) == u'*') {
                advance(2);
                while (pos_ < text_.size() && !(text_[pos_] == u'*' && peek(1) == u'/'))
                    advance(1);
                advance(2);
            } else if (c == u'"') {
                // The value is dropped: a literal met here is not the argument of a text function,
                // and consuming it whole hides any call written inside it.
                readLiteral(false);
            } else if (c == u'\'') {
                skipCharacter();
            } else if (c.isDigit()) {
                // A digit separator belongs to the number. If 1'000 ended at the 1, the quote
                // would start a character literal and swallow the rest of the line, together with
                // any key on it.
                while (pos_ < text_.size() && (isIdentifierPart(text_[pos_]) ||
                                               text_[pos_] == u'\'' || text_[pos_] == u'.'))
                    ++pos_;
            } else if (isIdentifierStart(c)) {
                const int line = line_;
                // The whole word is read before it is compared, so URL, myL and LLX do not match
                // although they contain an L.
                const QString word = identifier();
                // A prefix must touch its quote. This test comes before the one for calls because
                // L is both a literal prefix and the name of a text function.
                if (pos_ < text_.size() && text_[pos_] == u'"' && isPrefix(word)) {
                    readLiteral(word.endsWith(u'R'));
                } else if (pos_ < text_.size() && text_[pos_] == u'\'' && isPrefix(word)) {
                    skipCharacter();
                } else if (word == u"L" || word == u"LL" || word == u"LK") {
                    // No key comes back for an argument such as a variable; those calls are passed
                    // over without a report.
                    if (std::optional<QString> key = keyArgument())
                        found.push_back({file_, line, *key});
                }
            } else {
                advance(1);
            }
        }
        return found;
    }

private:
    // Gives a null character past the end, so callers can compare without checking the bounds
    // themselves.
    QChar peek(qsizetype offset) const {
        return pos_ + offset < text_.size() ? text_[pos_ + offset] : QChar();
    }
    // Moves that may cross a newline go through here, which keeps line_ in step with pos_. It
    // stops at the end of the text, so a count that is too large is harmless, as after an
    // unterminated comment.
    void advance(qsizetype count) {
        for (qsizetype i = 0; i < count && pos_ < text_.size(); ++i) {
            if (text_[pos_] == u'\n')
                ++line_;
            ++pos_;
        }
    }
    void skipSpace() {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            advance(1);
    }
    static bool isPrefix(const QString& word) {
        // The raw forms are just those ending in R; callers rely on that when they choose how to
        // read the literal.
        static const QSet<QString> prefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
        return prefixes.contains(word);
    }
    QString identifier() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isIdentifierPart(text_[pos_]))
            ++pos_;
        return text_.mid(start, pos_ - start);
    }
    // A backslash takes the next character with it, so an escaped quote does not end the literal.
    // Stopping at a newline limits a stray quote to its own line.
    void skipCharacter() {
        advance(1);
        while (pos_ < text_.size() && text_[pos_] != u'\'' && text_[pos_] != u'\n')
            advance(text_[pos_] == u'\\' ? 2 : 1);
        advance(1);
    }

    // After L, LL or LK: "(" then a string literal, possibly wrapped in QStringLiteral(…).
    std::optional<QString> keyArgument() {
        skipSpace();
        if (peek(0) != u'(')
            return std::nullopt;
        advance(1);
        QString word;
        // When no literal stands there, word holds the identifier found instead, or stays empty if
        // there was none.
        if (std::optional<QString> literal = literalAfterParenthesis(word))
            return literal;
        // Only these wrappers are looked into. A plain name such as variableKey holds a key that
        // cannot be known from the text.
        if (word != u"QStringLiteral" && word != u"QString" && word != u"QLatin1String")
            return std::nullopt;
        skipSpace();
        if (peek(0) != u'(')
            return std::nullopt;
        advance(1);
        // One wrapper is the limit: an identifier found at this level is ignored and gives no key.
        return literalAfterParenthesis(word);
    }

    // A string literal (plain or with an encoding/raw prefix) right after "(" and blanks; when
    // an identifier stands there instead, it is left in `word` for the caller.
    std::optional<QString> literalAfterParenthesis(QString& word) {
        skipSpace();
        if (peek(0) == u'"')
            return readLiterals(false);
        if (!isIdentifierStart(peek(0)))
            return std::nullopt;
        word = identifier();
        // In u8"…" the prefix was read as an identifier. The quote must follow at once, since no
        // blanks are skipped between the two.
        if (peek(0) == u'"' && isPrefix(word))
            return readLiterals(word.endsWith(u'R'));
        return std::nullopt;
    }

    // One literal and every literal written right after it ("a" "b" is "ab").
    QString readLiterals(bool raw) {
        std::string bytes = readLiteral(raw);
        for (;;) {
            // Looking for another literal means reading past blanks and perhaps an identifier.
            // When none follows, position and line go back together, so the main loop sees that
            // text again and the line count stays right.
            const qsizetype save = pos_;
            const int saveLine = line_;
            skipSpace();
            if (peek(0) == u'"') {
                bytes += readLiteral(false);
                continue;
            }
            if (isIdentifierStart(peek(0))) {
                const QString word = identifier();
                if (peek(0) == u'"' && isPrefix(word)) {
                    bytes += readLiteral(word.endsWith(u'R'));
                    continue;
                }
            }
            pos_ = save;
            line_ = saveLine;
            break;
        }
        // Bytes are joined first and decoded last, so a character whose UTF-8 bytes are written as
        // escapes in neighbouring literals still comes out whole.
        return QString::fromStdString(bytes);
    }

    // Reads the literal at the opening quote and returns its value in UTF-8.
    std::string readLiteral(bool raw) {
        std::string out;
        advance(1); // the opening quote
        if (raw) {
            const qsizetype open = text_.indexOf(u'(', pos_);
            if (open < 0) {
                advance(text_.size());
                return out;
            }
            // The delimiter is whatever stands between the quote and the parenthesis. After R"cpp(
            // the literal ends only at )cpp" and a plain )" inside it is content.
            const QString closing = QStringLiteral(")") + text_.mid(pos_, open - pos_) + u'"';
            advance(open + 1 - pos_);
            const qsizetype end = text_.indexOf(closing, pos_);
            // Without a closing mark the literal runs to the end of the text. Advancing by the
            // mark's length below is then cut short by advance.
            const qsizetype stop = end < 0 ? text_.size() : end;
            // Copied as written, with no escapes resolved: a backslash and an n stay two
            // characters.
            out = text_.mid(pos_, stop - pos_).toStdString();
            advance(stop + closing.size() - pos_);
            return out;
        }
        // An ordinary literal cannot contain a bare newline, so an unclosed one ends with its line
        // and does not swallow the code after it.
        while (pos_ < text_.size() && text_[pos_] != u'"' && text_[pos_] != u'\n') {
            const QChar c = text_[pos_];
            if (c != u'\\') {
                // Copy one code point, surrogate pairs included.
                qsizetype length = c.isHighSurrogate() && pos_ + 1 < text_.size() ? 2 : 1;
                out += text_.mid(pos_, length).toStdString();
                advance(length);
                continue;
            }
            advance(1);
            const QChar e = peek(0);
            advance(1);
            switch (e.unicode()) {
            case u'n':
                out += '\n';
                break;
            case u't':
                out += '\t';
                break;
            case u'r':
                out += '\r';
                break;
            case u'a':
                out += '\a';
                break;
            case u'b':
                out += '\b';
                break;
            case u'f':
                out += '\f';
                break;
            case u'v':
                out += '\v';
                break;
            case u'x': {
                unsigned value = 0;
                // Takes as many hex digits as follow, as C++ does, and keeps the low byte. For
                // \x41 the value goes from 4 to 4 * 16 + 1 = 65, the letter A.
                while (pos_ < text_.size() && isxdigit(text_[pos_].toLatin1())) {
                    value = value * 16 + unsigned(QString(text_[pos_]).toUInt(nullptr, 16));
                    advance(1);
                }
                out += char(value & 0xFF);
                break;
            }
            case u'u':
            case u'U': {
                // These escapes have a fixed length, 4 or 8 digits, and name a code point, so they
                // are encoded as UTF-8 and not added as one byte.
                const int digits = e == u'u' ? 4 : 8;
                const char32_t value = char32_t(text_.mid(pos_, digits).toUInt(nullptr, 16));
                advance(digits);
                appendUtf8(out, value);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    unsigned value = unsigned(e.unicode() - u'0');
                    // At most two more digits after the first, the limit of an octal escape. \101
                    // gives 1, then 8, then 65, again the letter A.
                    for (int i = 0; i < 2 && peek(0) >= u'0' && peek(0) <= u'7'; ++i) {
                        value = value * 8 + unsigned(peek(0).unicode() - u'0');
                        advance(1);
                    }
                    out += char(value & 0xFF);
                } else {
                    out += QString(e).toStdString(); // \" \\ \' \?
                }
            }
        }
        advance(1); // the closing quote
        return out;
    }

    // Held by reference, so the text must outlive the scanner. In scan below the scanner lasts for
    // one expression, and the keys it returns are their own strings.
    const QString& text_;
    QString file_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

std::vector<KeyUse> scan(const QString& text, const QString& file) {
    return Scanner(text, file).keys();
}

// The placeholders of a text as a set: "{1} of {0}, {1}" gives {0}, {1}.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{[0-9]+\\}"));
    QSet<QString> found;
    // Collecting into a set ignores order and repetition: a translation with {0}{0} still matches
    // a key with one {0}.
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// Sorted because a QSet has no fixed order, while the tests compare the fault lines exactly.
QString describe(const QSet<QString>& set) {
    QStringList items(set.begin(), set.end());
    items.sort();
    return items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(", "));
}

// What is wrong with the translations of the keys used, one line per fault.
QStringList problems(const std::vector<KeyUse>& uses, const QJsonObject& catalog) {
    QStringList found;
    // Works per use and not per key, so a key written in two places is reported at both. For each
    // use zh-Hant comes before en-GB, the order the expected lists rely on.
    for (const KeyUse& use : uses) {
        for (const char* language : {"zh-Hant", "en-GB"}) {
            const QJsonValue text =
                catalog.value(QLatin1String(language)).toObject().value(use.key);
            const QString where =
                QStringLiteral("%1:%2: key \"%3\"").arg(use.file).arg(use.line).arg(use.key);
            // A missing language, a missing key and a value that is no string all end here, since
            // Qt gives an empty object or an undefined value for them.
            if (!text.isString()) {
                found << QStringLiteral("%1 has no %2 translation").arg(where, language);
                // Without a translation there are no placeholders to compare; going on would add a
                // second fault for the same gap.
                continue;
            }
            const QSet<QString> wanted = placeholders(use.key);
            const QSet<QString> given = placeholders(text.toString());
            if (wanted != given)
                found << QStringLiteral("%1: the %2 translation has placeholders %3, the key %4")
                             .arg(where, language, describe(given), describe(wanted));
        }
    }
    return found;
}

QJsonObject catalogOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(TranslationCheck, FindsTheKeysOfEveryFormOfCall) {
    const QString source = QString::fromUtf8(R"cpp(
// L("在注释里") is not a call
/* LL("在块注释里")
   neither is this */
auto a = L("已载入 {0} 条", n);
auto b = LL("引号\"反斜杠\\换行\n制表\t结束");
auto c = LL(QStringLiteral("由 QStringLiteral 包着"));
auto d = LK("留待以后");
auto e = L("前半" "后半"
           "，续行");
auto f = LL(
    QStringLiteral(
        "跨行的调用"));
auto g = L(u8"带前缀");
auto h = LL(variableKey);
auto i = URL("不是我们的函数"), j = myL("也不是"), k = LLX("还不是");
auto s = "字符串里的 L(\"不算\")";
auto t = 'L';
auto u = L("\u5b57\x41\101");
auto v = LL(R"(原样 "引号" \n)");
auto w = 1'000 + L("数字之后");
)cpp");
    std::vector<QString> keys;
    std::vector<int> lines;
    for (const KeyUse& use : scan(source, QStringLiteral("fixture.cpp"))) {
        keys.push_back(use.key);
        lines.push_back(use.line);
    }
    const std::vector<QString> expected = {"已载入 {0} 条",
                                           "引号\"反斜杠\\换行\n制表\t结束",
                                           "由 QStringLiteral 包着",
                                           "留待以后",
                                           "前半后半，续行",
                                           "跨行的调用",
                                           "带前缀",
                                           "字AA",
                                           "原样 \"引号\" \\n",
                                           "数字之后"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(lines, (std::vector<int>{5, 6, 7, 8, 9, 11, 14, 19, 20, 21}));
}

TEST(TranslationCheck, ReportsMissingTranslationsAndPlaceholderMismatches) {
    const QJsonObject catalog = catalogOf(R"({
     "zh-Hant": {"第 {0} 节，共 {1} 节": "第 {0} 節，共 {1} 節", "只有繁体": "只有繁體",
                 "少了占位 {0}": "少了佔位", "重复 {0}": "重複 {0}{0}"},
     "en-GB": {"第 {0} 节，共 {1} 节": "{1} periods, number {0}", "只有英文": "English only",
               "少了占位 {0}": "Missing {0}", "重复 {0}": "Repeated {0}",
               "多了占位": "Extra {0}", "没人用的": "Unused"},
     "fr": {"第 {0} 节，共 {1} 节": "{0}"}
    })");
    // Every case is one use at the same made-up place, so the expected lines differ only in the
    // key and the fault.
    const auto uses = [](const char* key) {
        return std::vector<KeyUse>{{QStringLiteral("src/x/Y.cpp"), 12, QString::fromUtf8(key)}};
    };
    struct Case {
        const char* key;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"第 {0} 节，共 {1} 节", {}},
        {"重复 {0}", {}},
        {"只有繁体", {"src/x/Y.cpp:12: key \"只有繁体\" has no en-GB translation"}},
        {"只有英文", {"src/x/Y.cpp:12: key \"只有英文\" has no zh-Hant translation"}},
        {"谁都没有",
         {"src/x/Y.cpp:12: key \"谁都没有\" has no zh-Hant translation",
          "src/x/Y.cpp:12: key \"谁都没有\" has no en-GB translation"}},
        {"少了占位 {0}",
         {"src/x/Y.cpp:12: key \"少了占位 {0}\": the zh-Hant translation has placeholders none, "
          "the key {0}"}},
        {"多了占位",
         {"src/x/Y.cpp:12: key \"多了占位\" has no zh-Hant translation",
          "src/x/Y.cpp:12: key \"多了占位\": the en-GB translation has placeholders {0}, the key "
          "none"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(problems(uses(c.key), catalog), c.expected) << c.key;
    // Entries no source uses, and languages never read, are no fault.
    EXPECT_TRUE(problems({}, catalog).isEmpty());
}

TEST(TranslationCheck, EveryKeyInTheSourcesHasBothTranslations) {
    const QString root = QStringLiteral(PARVANE_SOURCE_DIR);
    QFile catalogFile(root + QStringLiteral("/resources/InterfaceTranslations.json"));
    ASSERT_TRUE(catalogFile.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(catalogFile.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(document.isObject());
    // The program reads the catalog only when every text in it is a string.
    const QJsonObject catalog = document.object();
    for (auto language = catalog.begin(); language != catalog.end(); ++language) {
        // An assertion, so a malformed table stops the test here and does not turn into a long
        // list of missing translations.
        ASSERT_TRUE(language.value().isObject()) << language.key().toStdString();
        const QJsonObject table = language.value().toObject();
        for (auto entry = table.begin(); entry != table.end(); ++entry)
            ASSERT_TRUE(entry.value().isString())
                << language.key().toStdString() << ": " << entry.key().toStdString();
    }

    std::vector<KeyUse> uses;
    // Goes through the subfolders and takes every file, whatever its extension.
    QDirIterator files(root + QStringLiteral("/src"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Drops the root and the slash after it, leaving paths such as
        // src/workspace/InterfaceText.cpp, the form compared below.
        const QString relative = path.mid(root.size() + 1);
        for (KeyUse& use : scan(QString::fromUtf8(file.readAll()), relative))
            uses.push_back(std::move(use));
    }
    // The scan reaches the text functions' own file.
    ASSERT_TRUE(std::any_of(uses.begin(), uses.end(), [](const KeyUse& use) {
        // One known key has to turn up. A scan that found nothing would give an empty fault list
        // and pass the check that follows.
        return use.file == u"src/workspace/InterfaceText.cpp" && use.key == u"未排课";
    }));

    const QStringList faults = problems(uses, catalog);
    EXPECT_TRUE(faults.isEmpty()) << "Add these with tools/translations/merge.py:\n"
                                  << faults.join(u'\n').toStdString();
}

// English texts read the same everywhere: typographic apostrophes and quotation marks only, and
// counts said so that one reads as well as many ("Files that couldn’t be read: 1").
TEST(TranslationCheck, EnglishTextsUseTypographicApostrophesAndNoCountedPlurals) {
    QFile file(QStringLiteral(PARVANE_SOURCE_DIR "/resources/InterfaceTranslations.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject english =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("en-GB")).toObject();
    // A missing language would come back as an empty object, and the loop would then pass without
    // checking a single text.
    ASSERT_FALSE(english.isEmpty());
    // Matches a placeholder followed by a lower-case word ending in s, as in "{0} files", but not
    // "Files: {0}". Any such word counts, so "{0} is" is refused too.
    const QRegularExpression countedPlural(QStringLiteral(R"(\{\d\} [a-z]+(s|ies)\b)"));
    for (auto it = english.begin(); it != english.end(); ++it) {
        const QString text = it.value().toString();
        EXPECT_FALSE(text.contains(QLatin1Char('\''))) << text.toStdString();
        EXPECT_FALSE(countedPlural.match(text).hasMatch()) << text.toStdString();
    }
}

// Traditional texts use one character for one word: 發 (not 髮, "hair") in 發音, 裡 as the
// catalog writes it throughout (never 裏), and 於 for the preposition (于 is Simplified).
TEST(TranslationCheck, TraditionalTextsUseTheRightCharacters) {
    QFile file(QStringLiteral(PARVANE_SOURCE_DIR "/resources/InterfaceTranslations.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject traditional = QJsonDocument::fromJson(file.readAll())
                                        .object()
                                        .value(QStringLiteral("zh-Hant"))
                                        .toObject();
    ASSERT_FALSE(traditional.isEmpty());
    struct Wrong {
        const char* text;
        const char* right;
    };
    // Plain substring matches: a single character listed here, such as 于, is refused wherever it
    // stands in a text.
    const std::vector<Wrong> wrongs = {{"髮音", "發音"}, {"裏", "裡"}, {"于", "於"}};
    for (auto it = traditional.begin(); it != traditional.end(); ++it)
        for (const Wrong& wrong : wrongs)
            EXPECT_FALSE(it.value().toString().contains(QString::fromUtf8(wrong.text)))
                << it.key().toStdString() << ": " << it.value().toString().toStdString()
                << " (write " << wrong.right << ")";
    // Pins one whole entry, so the right characters have to be present and not merely the wrong
    // ones absent. It also fails if the entry is removed.
    EXPECT_EQ(traditional.value(
                  QStringLiteral("输入中文找英文词条，或输入英文查看释义、例句和英美发音。")),
              QStringLiteral("輸入中文找英文詞條，或輸入英文查看釋義、例句和英美發音。"));
}

// The Traditional texts read in one vocabulary, Taiwan usage, the one the inline texts are
// converted to: no mainland word in Traditional characters beside its Taiwan counterpart.
TEST(TranslationCheck, TraditionalTextsUseOneVocabulary) {
    QFile file(QStringLiteral(PARVANE_SOURCE_DIR "/resources/InterfaceTranslations.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject traditional = QJsonDocument::fromJson(file.readAll())
                                        .object()
                                        .value(QStringLiteral("zh-Hant"))
                                        .toObject();
    ASSERT_FALSE(traditional.isEmpty());
    struct Word {
        const char* mainland;
        const char* taiwan;
    };
    // Each mainland word is looked for as a substring, so it is also found inside a longer word;
    // the counterpart only serves the failure message.
    const std::vector<Word> words = {
        {"當前", "目前"},     {"每周", "每週"},     {"賬號", "帳號"}, {"登錄", "登入"},
        {"服務器", "伺服器"}, {"網絡", "網路"},     {"聯網", "連網"}, {"信息", "資訊"},
        {"文件夾", "資料夾"}, {"檔案夾", "資料夾"}, {"數據", "資料"}, {"創建", "建立"},
        {"設置", "設定"},     {"默認", "預設"},     {"加載", "載入"}, {"導入", "匯入"},
        {"導出", "匯出"},     {"用戶", "使用者"},   {"軟件", "軟體"}, {"支持", "支援"},
        {"保存", "儲存"},     {"打開", "開啟"},     {"實時", "即時"}, {"超時", "逾時"},
        {"識別", "辨識"},     {"連接", "連線"},     {"發送", "傳送"},
    };
    // The timetable file's example keeps the weekday names its reader takes.
    const QString csvExample =
        QStringLiteral("CSV 每行格式：星期,开始,结束,课程。示例：周一,09:00,09:50,数学");
    // Complements the 每周 pair above: this catches the character before a weekday, so 周一 has to be
    // written 週一.
    const QRegularExpression weekday(QStringLiteral("周[一二三四五六日]"));
    for (auto it = traditional.begin(); it != traditional.end(); ++it) {
        const QString text = it.value().toString();
        for (const Word& word : words)
            EXPECT_FALSE(text.contains(QString::fromUtf8(word.mainland)))
                << it.key().toStdString() << ": " << text.toStdString() << " (write " << word.taiwan
                << ")";
        // The exemption covers the weekday check alone; the word list above applies to the example
        // as well.
        if (it.key() != csvExample)
            EXPECT_FALSE(text.contains(weekday))
                << it.key().toStdString() << ": " << text.toStdString() << " (write 週)";
    }
}
