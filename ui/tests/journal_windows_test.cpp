// The journal as the real windows write it: every graded sheet of a run with its rows, as the child
// saw it graded, numbered as kousuan-sheets numbers the sheets of a run; a journal that cannot be
// written changes nothing on screen; a sheet graded just before the program is killed is kept.
#include "journal_drive.h"
#include "support/ui_support.h"
#include "testing/sandbox.h"

#include "credential/credential.h"
#include "journal/reader.h"
#include "journal/recorder.h"
#include "marks/marks.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/journal_calls.h"
#include "windows/program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>

using namespace kousuan;
using uitest::utf8;

namespace {

// The login that initTestCase stores and the tests type in; the account is also what each recorded
// sheet must carry.
const QString kAccount = QStringLiteral("小明");
const QString kPassword = QStringLiteral("kou suan 123");

// A file that cannot be opened gives an empty array, just as an empty file does. In the "folder is
// a file" case the reads before and after the run are therefore both empty, and their equality
// means that no journal became readable at that path.
QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A text read from the journal, for comparing with what the windows and kousuan-sheets show.
QString storedText(std::string_view text)
{
    // The view need not end in a NUL, so its length is passed along with its start.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Reads through a reader of its own, even while a recorder still has the file open. A failure is
// only logged, so a caller compares the size of the result before it indexes into it.
std::vector<journal::StoredSheet> sheetsIn(const QString& file)
{
    std::unique_ptr<journal::JournalReader> reader;
    std::vector<journal::StoredSheet> sheets;
    journal::Failure failure;
    // A Failure counts as true when the step failed. The || stops at a failed Open, so the reader
    // is used only once it exists, and failure holds the message of the step that went wrong.
    if ((failure = journal::JournalReader::Open(file.toStdString(), reader)) || (failure = reader->Sheets({}, sheets)))
        qWarning("%s", failure.message.c_str());
    return sheets;
}

// sheetId is the journal's own id of a sheet (StoredSheet::id), not the sheet's number within its
// run (StoredSheet::sheet). Failures are handled as in sheetsIn.
std::vector<journal::StoredRow> rowsOf(const QString& file, std::int64_t sheetId)
{
    std::unique_ptr<journal::JournalReader> reader;
    std::vector<journal::StoredRow> rows;
    journal::Failure failure;
    if ((failure = journal::JournalReader::Open(file.toStdString(), reader)) || (failure = reader->Rows(sheetId, rows)))
        qWarning("%s", failure.message.c_str());
    return rows;
}

// What the quiz window on screen shows once graded: the mark of each row and the score line.
struct Graded {
    // Entry 0 belongs to row 1. False stands for any picture other than the right mark, a missing
    // one included.
    QList<bool> right;
    QString scoreLine;
};

// Takes its values from the components and not from the sheet state, so that the journal is
// compared with what was shown. It has to run after 提交 and before 继续 or 返回 leaves the sheet.
Graded gradedOnScreen(Window& quiz)
{
    Graded graded;
    for (int r = 1; r <= engine::kRows; ++r)
        graded.right << (ReadProperty(FindComponentByTag(quiz, tags::markPicture(r)), kPicture).text ==
                         RightMarkImage());
    graded.scoreLine = utf8(ReadProperty(FindComponentByName(quiz, names::kScoreLabel), kText).text);
    return graded;
}

} // namespace

// The windows code gets plain pointers to m_state and m_recorder, so both are members that outlive
// the windows using them, and cleanup withdraws the pointers after each test.
class JournalWindowsTest : public QObject {
    Q_OBJECT

    engine::SheetState m_state;
    // Shared by all the tests and deleted with the object. Each case keeps its journal in a
    // subfolder of its own, so the sheets of one never turn up in the counts of another.
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/journal-windows-XXXXXX")};
    QString m_file;
    // What the recorder of the current run reported through its callback, one entry for each call.
    QStringList m_complaints;
    std::unique_ptr<journal::Recorder> m_recorder;

    // A fresh run: the sheet state and the journal's recorder of a program just started.
    void startRun(const QString& file)
    {
        // The state is reset in place, so the address handed to installSheetState stays the same
        // from run to run.
        m_state = engine::SheetState{};
        installSheetState(&m_state);
        // Emptied before the recorder exists, so that a line reported during its construction
        // would be kept and counted.
        m_complaints.clear();
        // The callback captures this object, so the recorder must not outlive it. The assignment
        // also destroys any recorder still held, which is why the new pointer is installed right
        // afterwards, before a window can grade a sheet.
        m_recorder = std::make_unique<journal::Recorder>(
            file.toStdString(), std::chrono::system_clock::now(),
            [this](const std::string& line) { m_complaints << QString::fromStdString(line); });
        installJournal(m_recorder.get());
    }

private slots:
    // Runs once. The stored login serves every later test, so a test that removes it has to store
    // it again.
    void initTestCase()
    {
        uitest::startToolkit();
        uitest::quietPlatformNotes();
        const std::string error = uitest::storeTestLogin(kAccount, kPassword);
        QVERIFY2(error.empty(), error.c_str());
    }

    // Only builds the path. The kousuan folder does not exist yet, so the first test also depends
    // on the journal creating its folder.
    void init() { m_file = m_folder.filePath(QStringLiteral("kousuan/journal.sqlite3")); }

    // The order matters: the windows go first because they may still use the journal and the sheet
    // state, then the recorder is withdrawn before it is destroyed.
    void cleanup()
    {
        uitest::closeAllWindows();
        installJournal(nullptr);
        m_recorder.reset();
        installSheetState(nullptr);
    }

    // Compares three accounts of the same five sheets: what the test typed and saw on screen, what
    // the kousuan-sheets program lists, and what the journal holds.
    void run_everyGradedSheet_isRecordedAsShownAndNumberedAsKousuanSheets()
    {
        startRun(m_file);
        // In place before the login so that it catches the success message, and kept to the end of
        // the test so that any later message box raises the count.
        uitest::MessageCatcher messages;
        Window* login = uitest::openFresh(loginForm());
        uitest::lineEditOf(uitest::componentNamed(*login, names::kAccountBox, Kind::EditBox))->setText(kAccount);
        uitest::lineEditOf(uitest::componentNamed(*login, names::kPasswordBox, Kind::EditBox))->setText(kPassword);
        uitest::clickButton(loginForm(), QStringLiteral("登陆"));
        uitest::settle();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("登陆成功！")});

        // The sheets of the run in order: 继续 twice on one level, 返回 to the next.
        const QStringList levels{QStringLiteral("简单"), QStringLiteral("简单"), QStringLiteral("中等"),
                                 QStringLiteral("困难"), QStringLiteral("困难")};
        std::vector<journaltest::TypedSheet> typed;
        std::vector<Graded> seen;
        for (int i = 0; i < levels.size(); ++i) {
            // A null quiz means that the level stays the same and the next sheet comes from 继续.
            // For this list, startLevel runs for sheets 1, 3 and 4, and 继续 leads to sheets 2 and
            // 5.
            Window* quiz = i > 0 && levels[i] == levels[i - 1] ? nullptr : journaltest::startLevel(levels[i]);
            if (!quiz) {
                journaltest::clickQuiz(QStringLiteral("继续"));
                // 简单 and 中等 share the standard form; only 困难 has a form of its own.
                quiz = FindWindow(levels[i] == QStringLiteral("困难") ? hardQuizForm() : standardQuizForm());
            }
            QVERIFY(quiz);
            typed.push_back(journaltest::answerHalfRight(*quiz));
            journaltest::clickQuiz(QStringLiteral("提交"));
            // Read now, because the next 继续 or 返回 leaves this sheet.
            seen.push_back(gradedOnScreen(*quiz));
            // 返回 is clicked after sheets 2 and 3, where the level changes. The last sheet stays
            // open until cleanup.
            if (i + 1 < levels.size() && levels[i + 1] != levels[i])
                journaltest::clickQuiz(QStringLiteral("返回"));
        }
        // The one message is the login's success.
        QCOMPARE(messages.texts.size(), 1); // the journal showed nothing
        QCOMPARE(m_complaints, QStringList{});

        // The same sheets as kousuan-sheets lists them for these levels from the start of a run.
        QProcess listing;
        // A separate process, so its sheets come from a state of its own that starts afresh, as
        // startRun's does.
        listing.start(QStringLiteral(KOUSUAN_SHEETS_PROGRAM), levels + QStringList{QStringLiteral("--json")});
        QVERIFY(listing.waitForFinished(60000));
        // Without trimmed() the closing line break would add an empty sixth entry and the count
        // would not match.
        const QList<QByteArray> lines = listing.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), levels.size());

        // The recorder is still open here, so a sheet must be readable in the file once its 提交 is
        // handled and not only when the journal is closed.
        const auto sheets = sheetsIn(m_file);
        QCOMPARE(int(sheets.size()), levels.size());
        for (int i = 0; i < levels.size(); ++i) {
            const auto& sheet = sheets[std::size_t(i)];
            const QJsonObject listed = QJsonDocument::fromJson(lines[i]).object();
            // The number runs on across the levels: the first 困难 sheet is number 4, not 1.
            QCOMPARE(sheet.sheet, i + 1);
            QCOMPARE(sheet.sheet, listed[QStringLiteral("sheet")].toInt());
            QCOMPARE(storedText(sheet.level.text()), levels[i]);
            QCOMPARE(QString::fromStdString(sheet.account), kAccount);
            // All five sheets belong to one program run, whatever their level.
            QCOMPARE(sheet.run, sheets[0].run);
            QVERIFY(sheet.shownAt <= sheet.gradedAt);
            QVERIFY(sheet.gradedMs > 0 && sheet.seconds >= 0 && sheet.seconds < 60);
            QCOMPARE(sheet.right + sheet.wrong, 20);
            // The line is rebuilt from the journal's numbers, so 10 right and 10 wrong must have
            // read 您答对题目数为 10 道，答错 10 道！ on screen.
            QCOMPARE(seen[std::size_t(i)].scoreLine,
                     QStringLiteral("您答对题目数为 %1 道，答错 %2 道！").arg(sheet.right).arg(sheet.wrong));

            const auto rows = rowsOf(m_file, sheet.id);
            QCOMPARE(int(rows.size()), 20);
            const QJsonArray listedRows = listed[QStringLiteral("rows")].toArray();
            for (int r = 0; r < 20; ++r) {
                const auto& row = rows[std::size_t(r)];
                const QJsonObject listedRow = listedRows[r].toObject();
                QCOMPARE(row.row, r + 1);
                QCOMPARE(QString::fromStdString(row.question), listedRow[QStringLiteral("question")].toString());
                QCOMPARE(storedText(row.form.text()), listedRow[QStringLiteral("form")].toString());
                const QJsonArray answer = listedRow[QStringLiteral("answer")].toArray();
                QCOMPARE(row.answerFirst, answer[0].toInt());
                QCOMPARE(row.answerSecond, answer[1].toInt());
                // The text is kept as typed and not as the number read from it: full-width digits
                // must come back full-width.
                QCOMPARE(QString::fromStdString(row.typedFirst), typed[std::size_t(i)].first[r]);
                QCOMPARE(QString::fromStdString(row.typedSecond), typed[std::size_t(i)].second[r]);
                // Single is the one form whose row shows no second box.
                QCOMPARE(row.secondShown, row.form.text() != "Single");
                QCOMPARE(row.right, seen[std::size_t(i)].right[r]);
            }
        }
    }

    // Each case leaves the journal unusable in its own way; the child sees the sheets graded as always.
    // At the first start, the login set up in the dialog signs in at once, and the journal records its
    // account as after any login.
    void firstStart_theAccountSetUpIsTheOneRecorded()
    {
        // With no stored login the program is in the state of a first start.
        std::filesystem::remove(credentialPath());
        // A failing QCOMPARE returns from the test early; the guard still puts the login back.
        const auto restore = qScopeGuard([] { QVERIFY(uitest::storeTestLogin(kAccount, kPassword).empty()); });
        const QString file = m_folder.filePath(QStringLiteral("first-start/journal.sqlite3"));
        startRun(file);
        Window* login = uitest::openFresh(loginForm());
        uitest::lineEditOf(uitest::componentNamed(*login, names::kAccountBox, Kind::EditBox))->setText(kAccount);
        uitest::lineEditOf(uitest::componentNamed(*login, names::kPasswordBox, Kind::EditBox))->setText(kPassword);
        // The handlers have to be registered before 登陆 is clicked, because the boxes appear while
        // that click is being handled. This one takes the offer to set up an account, the next the
        // dialog, and the last the success message.
        testing::onNextMessageBox([](QMessageBox& offer) {
            for (QAbstractButton* button : offer.buttons())
                if (button->text() == QStringLiteral("设置账户"))
                    button->click();
        });
        // Only the repeated password is typed here, so the account and the first password must
        // have come over from the login window.
        testing::onNextDialog([](Window& dialog) {
            uitest::typeText(testing::widgetOf(dialog)->focusWidget(), kPassword); // 再次输入密码
            uitest::clickNamed(dialog, QStringLiteral("按钮1")); // 确定
            if (QWidget* top = testing::widgetOf(dialog); top->isVisible())
                top->close(); // never left waiting for a user
        });
        std::vector<testing::SeenMessage> seen;
        testing::acceptNextMessageBox(seen);
        uitest::clickButton(loginForm(), QStringLiteral("登陆"));
        uitest::settle();
        // The offer went to its own handler, so only the success message is counted.
        QCOMPARE(int(seen.size()), 1);
        QCOMPARE(utf8(seen[0].text), QStringLiteral("登陆成功！"));

        // The test opens no level window itself; this works only because the login has opened it.
        QVERIFY(journaltest::startLevel(QStringLiteral("简单")));
        journaltest::answerHalfRight(*FindWindow(standardQuizForm()));
        journaltest::clickQuiz(QStringLiteral("提交"));
        const auto sheets = sheetsIn(file);
        QCOMPARE(int(sheets.size()), 1);
        QCOMPARE(QString::fromStdString(sheets[0].account), kAccount);
        QCOMPARE(m_complaints, QStringList{});
    }

    void unusableJournal_sheetsAreGradedAsAlwaysAndTheFileStaysAsItWas_data()
    {
        QTest::addColumn<QString>("make");
        QTest::newRow("damaged file") << "damaged";
        QTest::newRow("folder is a file") << "folder";
        QTest::newRow("newer version") << "newer";
    }
    void unusableJournal_sheetsAreGradedAsAlwaysAndTheFileStaysAsItWas()
    {
        // The word names the way the journal is spoiled and also the case's subfolder.
        QFETCH(QString, make);
        QDir().mkpath(m_folder.filePath(make));
        QString file = m_folder.filePath(make + QStringLiteral("/journal.sqlite3"));
        if (make == QStringLiteral("damaged")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The first 15 bytes match the start of a SQLite file and the other 4080 do not, so
            // the damage shows only to code that reads further than that text.
            f.write(QByteArray("SQLite format 3").append(QByteArray(4080, '\x5a')));
        } else if (make == QStringLiteral("folder")) {
            QFile f(m_folder.filePath(make + QStringLiteral("/a-file")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The path leads through a regular file, so neither the folder nor the journal can be
            // created there, not even by root, whom file modes would not stop.
            file = f.fileName() + QStringLiteral("/journal.sqlite3");
        } else {
            startRun(file); // a journal of one sheet, then marked as a later version's
            uitest::openFresh(levelForm());
            journaltest::startLevel(QStringLiteral("中等"));
            journaltest::clickQuiz(QStringLiteral("提交"));
            // Windows and recorder are gone before the database is changed by hand, so nothing of
            // the first run writes to it afterwards.
            uitest::closeAllWindows();
            m_recorder.reset();
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
            // SQLite leaves user_version to the application.
            QCOMPARE(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        // Taken after the spoiling, so any later change is the doing of the run below.
        const QByteArray before = contents(file);

        // The recorder must accept an unusable file without a word: a complaint made here would
        // give two lines after the first sheet, where one is expected.
        startRun(file);
        uitest::MessageCatcher messages;
        uitest::openFresh(levelForm());
        for (int sheet = 1; sheet <= 2; ++sheet) {
            // The 继续 at the end of the first pass has put the second sheet into the same window,
            // so it is only looked up.
            Window* quiz = sheet == 1 ? journaltest::startLevel(QStringLiteral("中等")) : FindWindow(standardQuizForm());
            QVERIFY(quiz);
            journaltest::answerHalfRight(*quiz);
            journaltest::clickQuiz(QStringLiteral("提交"));
            QVERIFY(gradedOnScreen(*quiz).scoreLine.startsWith(QStringLiteral("您答对题目数为 ")));
            QCOMPARE(m_complaints.size(), sheet); // one line for each sheet not recorded
            QVERIFY2(m_complaints.last().contains(file), qPrintable(m_complaints.last()));
            journaltest::clickQuiz(QStringLiteral("继续"));
        }
        QCOMPARE(messages.texts, QStringList{});
        QCOMPARE(contents(file), before);
    }

    // A program killed the moment 提交 has been handled (kill -9): its sheet is in the journal.
    void killedRightAfterGrading_theSheetIsKept()
    {
        m_file = m_folder.filePath(QStringLiteral("killed/journal.sqlite3"));
        QProcess helper;
        helper.start(QStringLiteral(KOUSUAN_KILL_HELPER), {m_file});
        // The helper has to be a process of its own: SIGKILL runs no destructor and flushes no
        // buffer, so only what was already written to the file remains.
        QVERIFY(helper.waitForFinished(60000));
        // QProcess reports an end by signal as CrashExit. The helper's own early returns with 1 or
        // 2 would be normal exits and fail here.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const auto sheets = sheetsIn(m_file);
        QCOMPARE(int(sheets.size()), 1);
        QCOMPARE(storedText(sheets[0].level.text()), QStringLiteral("困难"));
        QCOMPARE(sheets[0].sheet, 1);
        QCOMPARE(int(rowsOf(m_file, sheets[0].id).size()), 20);
    }
};

KOUSUAN_TEST_MAIN(JournalWindowsTest)
#include "journal_windows_test.moc"
