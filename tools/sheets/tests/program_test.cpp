// Runs kousuan-sheets as a user would and checks what it writes against the engine.
#include "support.h"

#include "engine/generators.h"
#include "known_sheets.h"
#include "kousuan/version.h"
#include "text/gbk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// The lines of a --json listing, each parsed; a line that is not valid JSON fails the test.
std::vector<QJsonObject> JsonSheets(const QStringList& arguments)
{
    const Result result = RunSheets(arguments + QStringList{QStringLiteral("--json")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    std::vector<QJsonObject> sheets;
    // A function that returns a value cannot use the ASSERT_ macros, so the failure is recorded
    // and the function left by hand. Going on would let chopped(1) below cut the last byte of the
    // JSON itself.
    if (!result.out.endsWith('\n')) {
        ADD_FAILURE() << "the listing does not end with a line feed";
        return sheets;
    }
    // Dropping the final line feed first keeps split from giving an empty last line, which would
    // fail as JSON.
    const QList<QByteArray> lines = result.out.chopped(1).split('\n');
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        // A line that did not parse adds an empty object, so the sheets after it keep their index.
        sheets.push_back(document.object());
    }
    return sheets;
}

// Spells a form as the listing does. The switch has no default, so a compiler can warn about a
// form that is added and not handled; the return after it serves values outside the enum.
QString FormText(engine::AnswerForm form)
{
    switch (form) {
    case engine::AnswerForm::Single:
        return QStringLiteral("Single");
    case engine::AnswerForm::QuotientRemainder:
        return QStringLiteral("QuotientRemainder");
    case engine::AnswerForm::Fraction:
        return QStringLiteral("Fraction");
    }
    return {};
}

void ExpectRow(const QJsonObject& sheet, const engine::known::KnownRow& known)
{
    const QJsonObject row = sheet[QStringLiteral("rows")].toArray()[known.row - 1].toObject();
    SCOPED_TRACE("row " + std::to_string(known.row) + " " + known.question);
    EXPECT_EQ(row[QStringLiteral("row")].toInt(), known.row);
    EXPECT_EQ(row[QStringLiteral("question")].toString(), QString::fromUtf8(known.question));
    EXPECT_EQ(row[QStringLiteral("form")].toString(), FormText(known.form));
    // The answer is a pair of numbers whatever the form. The extra parentheses keep the
    // preprocessor from splitting the macro's arguments at the comma inside the braces.
    EXPECT_EQ(row[QStringLiteral("answer")].toArray(), (QJsonArray{known.first, known.second}));
}

// A known sheet, with its level given in Chinese or in English on the command line.
using KnownSheetRun = std::tuple<engine::known::KnownSheet, bool>;

class KnownSheets : public ::testing::TestWithParam<KnownSheetRun> {};

// The rows that the engine's own tests check against the generators.
TEST_P(KnownSheets, AreWhatTheProgramLists)
{
    const auto& [known, english] = GetParam();
    const QString level = !english ? QString::fromUtf8(known.level)
                          : known.levelFactor == 1  ? QStringLiteral("easy")
                          : known.levelFactor == 10 ? QStringLiteral("medium")
                                                    : QStringLiteral("hard");
    // known.sheet tells which sheet of a run the rows belong to, so that many are asked for and
    // the last is checked: sheet 3 of the easy level is asked for as easy*3. Sheet 1 goes without
    // a count, which tests the short spelling too.
    const QString argument = known.sheet == 1 ? level : level + u'*' + QString::number(known.sheet);
    const auto sheets = JsonSheets({argument});
    ASSERT_EQ(sheets.size(), static_cast<std::size_t>(known.sheet));
    const QJsonObject& sheet = sheets.back();
    EXPECT_EQ(sheet[QStringLiteral("sheet")].toInt(), known.sheet);
    EXPECT_EQ(sheet[QStringLiteral("level")].toString(), QString::fromUtf8(known.level));
    for (const auto& row : known.rows)
        ExpectRow(sheet, row);
}

// Combine runs each known sheet twice, with the Chinese and the English name. The suffix keeps the
// two test names apart, as GoogleTest wants them unique.
INSTANTIATE_TEST_SUITE_P(
    Runs, KnownSheets, ::testing::Combine(::testing::ValuesIn(engine::known::kKnownSheets), ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "InEnglish" : "");
    });

// The engine driven as the program drives it: a standard quiz window sets LevelFactor when it
// opens, "继续" only starts a new sheet, and the hard window leaves LevelFactor alone.
struct Window {
    int levelFactor; // 0 for the hard window
    int sheets;
};

// Makes the sheets the program should list, in the same JSON shape, so that whole objects can be
// compared. One state serves the whole list of windows: whatever a reset leaves in it reaches the
// next sheet, even when that sheet belongs to another window.
std::vector<QJsonObject> EngineSheets(const std::vector<Window>& windows)
{
    engine::SheetState state;
    std::vector<QJsonObject> out;
    for (const auto& window : windows) {
        if (window.levelFactor != 0)
            state.levelFactor = window.levelFactor;
        for (int n = 0; n < window.sheets; ++n) {
            // The reset comes before each sheet and the answers are read from state.answerTable
            // before the next one, the same order as in SheetRun::Next.
            engine::ResetSheetState(state);
            const auto rows = window.levelFactor != 0 ? engine::GenerateStandardSheet(state)
                                                      : engine::GenerateHardSheet(state);
            QJsonArray jsonRows;
            for (const auto& row : rows) {
                jsonRows.append(QJsonObject{
                    {QStringLiteral("row"), row.row},
                    {QStringLiteral("question"), kousuan::fromGbk(row.question)},
                    {QStringLiteral("form"), FormText(row.form)},
                    {QStringLiteral("answer"), QJsonArray{state.answerTable.at(row.row, 1), state.answerTable.at(row.row, 2)}},
                });
            }
            const QString level = window.levelFactor == 1    ? QStringLiteral("简单")
                                  : window.levelFactor == 10 ? QStringLiteral("中等")
                                                             : QStringLiteral("困难");
            out.push_back(QJsonObject{{QStringLiteral("sheet"), static_cast<int>(out.size()) + 1},
                                      {QStringLiteral("level"), level},
                                      {QStringLiteral("rows"), jsonRows}});
        }
    }
    return out;
}

TEST(Listing, MixedSequenceAgreesWithTheEngineDrivenDirectly)
{
    // Mixes Chinese and English names, * and ×, and levels without a count. They come to 1 + 2 + 1
    // + 1 + 2 + 3 + 1 + 2 = 13 sheets.
    const auto listed = JsonSheets(QString::fromUtf8("简单 困难*2 中等 easy medium×2 hard*3 困难 简单*2").split(u' '));
    // hard*3 and the 困难 after it become one window of 4: a hard window sets no factor, so opening
    // it again changes nothing.
    const auto engine = EngineSheets({{1, 1}, {0, 2}, {10, 1}, {1, 1}, {10, 2}, {0, 4}, {1, 2}});
    ASSERT_EQ(listed.size(), engine.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], engine[i]) << "sheet " << i + 1;
}

TEST(Listing, JsonHasExactlyTheGivenFieldsInTheGivenLayout)
{
    const Result result = RunSheets({QString::fromUtf8("简单"), QStringLiteral("困难"), QStringLiteral("--json")});
    ASSERT_EQ(result.exitCode, 0);
    // The text is compared as written, because parsing loses the order of the fields and the
    // spaces. It breaks off where row 2 begins; the Single answer has 0 as its second number, here
    // 16 and 0 for 2×8=.
    EXPECT_TRUE(result.out.startsWith(
        QString::fromUtf8(R"({"sheet": 1, "level": "简单", "rows": [{"row": 1, "question": "2×8=", "form": "Single", "answer": [16, 0]}, {"row": 2, )")
            .toUtf8()))
        << result.out.left(200).toStdString();

    const auto sheets = JsonSheets({QStringLiteral("easy*2"), QStringLiteral("medium"), QStringLiteral("hard*3")});
    ASSERT_EQ(sheets.size(), 6u);
    const QStringList levels{QStringLiteral("简单"), QStringLiteral("简单"), QStringLiteral("中等"),
                             QStringLiteral("困难"), QStringLiteral("困难"), QStringLiteral("困难")};
    const QStringList forms{QStringLiteral("Single"), QStringLiteral("QuotientRemainder"), QStringLiteral("Fraction")};
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const QJsonObject& sheet = sheets[i];
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        // keys() gives the names in alphabetical order, not as written, so the expected lists are
        // sorted too. Comparing the full list also catches a field too many.
        EXPECT_EQ(sheet.keys(), (QStringList{QStringLiteral("level"), QStringLiteral("rows"), QStringLiteral("sheet")}));
        EXPECT_EQ(sheet[QStringLiteral("sheet")], QJsonValue(static_cast<int>(i) + 1));
        EXPECT_EQ(sheet[QStringLiteral("level")].toString(), levels[static_cast<qsizetype>(i)]);
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        ASSERT_EQ(rows.size(), 20);
        for (int r = 0; r < rows.size(); ++r) {
            const QJsonObject row = rows[r].toObject();
            EXPECT_EQ(row.keys(), (QStringList{QStringLiteral("answer"), QStringLiteral("form"), QStringLiteral("question"),
                                               QStringLiteral("row")}));
            EXPECT_EQ(row[QStringLiteral("row")], QJsonValue(r + 1));
            EXPECT_FALSE(row[QStringLiteral("question")].toString().isEmpty());
            EXPECT_TRUE(forms.contains(row[QStringLiteral("form")].toString()));
            const QJsonArray answer = row[QStringLiteral("answer")].toArray();
            ASSERT_EQ(answer.size(), 2);
            EXPECT_TRUE(answer[0].isDouble() && answer[1].isDouble());
        }
    }
}

// A text line with its runs of spaces squeezed to one.
QString Squeezed(const QString& line)
{
    return line.simplified();
}

TEST(Listing, TextShowsEachSheetWithItsAnswersAsAChildWritesThem)
{
    const Result result = RunSheets({QString::fromUtf8("困难"), QString::fromUtf8("简单")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    // A sheet takes a heading and 20 rows, 21 lines. The first fills indices 0 to 20, the blank
    // line is 21, the second sheet 22 to 42, and the empty piece after the final line feed is 43.
    ASSERT_EQ(lines.size(), 21 + 1 + 21 + 1); // two sheets, a blank line between, a final line feed
    EXPECT_EQ(lines[0], QString::fromUtf8("第 1 张  困难"));
    // The heading is index 0, so index n holds row n. An improper fraction is not turned into a
    // mixed number: 17/19 + 3/8 = (136 + 57)/152 = 193/152.
    EXPECT_EQ(Squeezed(lines[1]), QString::fromUtf8("1. 1/70＋25/79＝ 1829/5530"));
    EXPECT_EQ(Squeezed(lines[5]), QString::fromUtf8("5. 17/19＋3/8＝ 193/152"));
    EXPECT_EQ(Squeezed(lines[13]), QString::fromUtf8("13. 40÷27= 1 …… 13"));
    EXPECT_EQ(lines[21], QString());
    EXPECT_EQ(lines[22], QString::fromUtf8("第 2 张  简单"));
    // The row number is right-aligned to two places: index 23 must begin with " 1. " and index 42
    // with "20. ".
    for (int i = 23; i < 43; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("%1. ").arg(i - 22, 2))) << lines[i].toStdString();
    EXPECT_EQ(lines[43], QString());
}

TEST(Program, HelpPrintsTheUsage)
{
    const Result result = RunSheets({QStringLiteral("--help")});
    EXPECT_EQ(result.exitCode, 0);
    const QString usage = QString::fromUtf8(result.out);
    EXPECT_TRUE(usage.startsWith(QString::fromUtf8("用法：kousuan-sheets"))) << result.out.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral("--pdf")));
    EXPECT_TRUE(usage.contains(QStringLiteral("--version")));
    EXPECT_TRUE(usage.contains(QString::fromUtf8("退出状态：0 成功；1 "))) << result.out.toStdString();
    EXPECT_TRUE(result.err.isEmpty());
}

// As getopt does it: --help and --version act where they stand and the words after them go unread.
TEST(Program, VersionPrintsTheNameAndTheProjectVersion)
{
    for (const QStringList& arguments : {QStringList{QStringLiteral("--version")},
                                         QStringList{QStringLiteral("--version"), QStringLiteral("--bogus")}}) {
        const Result result = RunSheets(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out.toStdString(), std::string("kousuan-sheets ") + kousuan::kVersion + "\n");
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    }
}

struct BadRun {
    const char* name;
    const char* arguments; // separated by single spaces; OUT stands for a file in an empty folder
    const char* problem;
};

class BadArguments : public ::testing::TestWithParam<BadRun> {};

// Runs the program inside a temporary folder, so that a file made by mistake shows up in the
// listing at the end. Only the subfolder made here may be in it afterwards, and it must still be
// empty.
TEST_P(BadArguments, ExitWithStatusTwoAndWriteNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkdir(QStringLiteral("a folder"));
    QStringList arguments;
    // The words are split at single spaces, so an argument of a case cannot contain one. replace()
    // changes the string in place, hence the copy of the const word.
    for (const QString& word : QString::fromUtf8(GetParam().arguments).split(u' ')) {
        QString argument = word;
        arguments << argument.replace(QStringLiteral("OUT"), folder.filePath(QStringLiteral("out.pdf")));
    }
    const Result result = RunSheets(arguments, InFolder(folder.path()));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.left(200).toStdString();
    const QString message = QString::fromUtf8(result.err);
    EXPECT_TRUE(message.startsWith(QStringLiteral("kousuan-sheets: "))) << result.err.toStdString();
    EXPECT_TRUE(message.endsWith(u'\n') && message.count(u'\n') == 1) << result.err.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().problem))) << result.err.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8("用法：kousuan-sheets 级别[*N]"))) << result.err.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("a folder")});
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("a folder"))).isEmpty());
}

// 困难*10001 is refused for its own count. 困难*10000 passes that check, and it is the total of 10001
// with 简单 that is refused. After -- a word is no longer taken as an option, so --json is read
// there as a level.
INSTANTIATE_TEST_SUITE_P(
    Program, BadArguments,
    ::testing::Values(BadRun{"UnknownLevel", "简单 --pdf OUT 普通", "未知的级别“普通”"},
                      BadRun{"BadCount", "简单*x --pdf OUT", "的张数不是整数"},
                      BadRun{"CountTooLarge", "困难*10001 --json", "的张数太大"},
                      BadRun{"TooManySheets", "困难*10000 简单 --pdf OUT", "练习卷总数超过"},
                      BadRun{"UnknownOption", "简单 --pfd OUT", "未知的选项“--pfd”"},
                      BadRun{"NoLevel", "--pdf OUT", "没有给出级别"},
                      BadRun{"OptionAfterPdf", "简单 --pdf --json", "--pdf 后缺少文件名（“--json”不当作文件名"},
                      BadRun{"OptionAfterTheEndOfOptions", "简单 -- --json", "未知的级别“--json”"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Program, BadArgumentsLeaveAnExistingFileAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sheets.pdf"));
    {
        // The block ends before the program runs, so that the QFile is closed and its text is
        // written out.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the sheets of last week");
    }
    // The bad count comes last, after the path, so a program that opened the file while still
    // reading its arguments would spoil it here.
    const Result result = RunSheets({QStringLiteral("--pdf"), path, QStringLiteral("hard*0")});
    EXPECT_EQ(result.exitCode, 2);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the sheets of last week"));
}

QString PopplerText(const QString& tool, const QStringList& arguments)
{
    const Result result = RunTool(tool, arguments);
    EXPECT_EQ(result.exitCode, 0) << tool.toStdString() << ": " << result.err.toStdString();
    return QString::fromUtf8(result.out);
}

TEST(Pdf, ThreeSheetsGiveThreeWorksheetsAndAKeyPageWithEveryQuestion)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("练习.pdf"));
    // Without a display: the program picks the offscreen platform by itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform set for the test itself would be inherited and would hide whether the program
    // chooses one.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QStringList levels{QString::fromUtf8("简单"), QString::fromUtf8("中等"), QString::fromUtf8("困难")};
    RunOptions options = InFolder(folder.path());
    options.environment = environment;
    const Result result = RunSheets(levels + QStringList{QStringLiteral("--pdf"), path}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    // Only the finished file is left: no temporary file beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("练习.pdf")});

    const QString info = PopplerText(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();

    // Every font is embedded, so the pages print the same everywhere.
    const QStringList fonts = PopplerText(QStringLiteral("pdffonts"), {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    // mid(2) has dropped the heading and the rule under it. An empty list would let the loop pass
    // with nothing checked.
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts) {
        const QStringList columns = font.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5);
        // Counted from the right, as a type such as "CID TrueType" contains a space. The line ends
        // in emb, sub, uni and the two numbers of the object ID, so emb is the fifth from the end.
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << font.toStdString();
    }

    // A second run of the program with the same levels: it lists the questions of the PDF because
    // each run starts the same sequence from the beginning.
    const auto sheets = JsonSheets(levels);
    ASSERT_EQ(sheets.size(), 3u);
    for (int page = 1; page <= 4; ++page) {
        // Taking one page at a time shows which page a text is on. The spaces and line ends that
        // -layout puts in are removed, so the questions can be found as plain substrings.
        const QString text = PopplerText(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                          QStringLiteral("-")})
                                 .remove(QRegularExpression(QStringLiteral("\\s")));
        const bool key = page == 4;
        // A worksheet page looks at its own sheet only, page 2 at n = 1; the key page goes through
        // n = 0, 1 and 2.
        for (int n = key ? 0 : page - 1; n < (key ? 3 : page); ++n) {
            const QJsonArray rows = sheets[static_cast<std::size_t>(n)][QStringLiteral("rows")].toArray();
            EXPECT_TRUE(text.contains(QString::fromUtf8("第%1张").arg(n + 1))) << "page " << page;
            for (const auto& value : rows) {
                const QJsonObject row = value.toObject();
                const QString question = row[QStringLiteral("question")].toString();
                EXPECT_TRUE(text.contains(question)) << "page " << page << ": " << question.toStdString();
                if (!key)
                    continue;
                const QJsonArray answer = row[QStringLiteral("answer")].toArray();
                const QString form = row[QStringLiteral("form")].toString();
                const QString first = QString::number(answer[0].toInt()), second = QString::number(answer[1].toInt());
                // On the key the answer follows the question directly once the spaces are gone, as
                // in 40÷27=1……13 or 17/19＋3/8＝193/152.
                const QString written = form == QStringLiteral("Single")     ? first
                                        : form == QStringLiteral("Fraction") ? first + u'/' + second
                                                                             : first + QString::fromUtf8("……") + second;
                EXPECT_TRUE(text.contains(question + written)) << "key: " << (question + written).toStdString();
            }
        }
        if (!key) {
            EXPECT_TRUE(text.contains(QString::fromUtf8("您答对题目数为"))) << "page " << page;
        }
        EXPECT_TRUE(text.contains(QString::fromUtf8("第%1页，共4页").arg(page))) << "page " << page;
    }
}

} // namespace
