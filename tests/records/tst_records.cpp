// Every run is kept: reports as the application prints them are read back whole, stored once on either database, and
// not lost by a keeper that is killed, a store that is away or a report that is half there.
#include <signal.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "commands.h"
#include "keeper.h"
#include "madereport.h"
#include "page.h"
#include "postgres.h"

using namespace records;

namespace {

QByteArray overallTurned(const QByteArray& text) {
    const int at = text.indexOf("All tests succeed"), end = text.indexOf('\n', at);
    const QByteArray pass("    P"), fail("  * F *");
    const bool was = text.mid(at, end - at).endsWith(pass);
    return text.left(end - (was ? pass : fail).size()) + (was ? fail : pass) + text.mid(end);
}

}  // namespace

class TestRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<Postgres> m_postgres;
    QTemporaryDir m_folder;

    QString path(const QString& name) const { return m_folder.filePath(name); }
    /// A fresh store on either database.
    QStringList stores(const QString& name) { return {path(name + ".sqlite"), m_postgres->fresh(name)}; }
    static void write(const QString& name, const QByteArray& text) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    }
    static void replace(const QString& name, const QByteArray& text) {
        write(name + ".new", text);
        QCOMPARE(::rename(QFile::encodeName(name + ".new").constData(), QFile::encodeName(name).constData()), 0);
    }

private slots:
    void initTestCase() {
        m_postgres = std::make_unique<Postgres>(path("postgres"));
        QVERIFY2(m_postgres->runs(), qPrintable(m_postgres->why()));
    }

    void readsWhatIsPrinted() {
        for (unsigned number = 0; number < 96; ++number) {
            const Made made(number);
            const Reading reading = readReport(made.text + "A note.\n\tAnd another.");
            QVERIFY2(reading.report, qPrintable(reading.why));
            const UnderstoodReport& read = *reading.report;
            QCOMPARE(printed(read.items), made.text);
            QVERIFY(read.serial == "S-1" && read.operatorName == made.subject.operatorName);
            QVERIFY(read.model == made.subject.model && read.interfaceName == "USB port" && read.device == "Arm");
            QCOMPARE(read.comments, QString("A note.\n\tAnd another."));
            QCOMPARE(read.testedAt, QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(60 * number));
            QCOMPARE(read.pass, report::passes(made.items));
            QCOMPARE(read.failed().isEmpty(), read.pass);
            for (std::size_t axis = 0; axis < 6; ++axis) {
                const bool counted = made.subject.automatic && (axis < 3 || made.subject.gimbal);
                const bool driven = made.subject.automatic && (axis < 3 || made.subject.sixDof);
                QVERIFY(read.counts[axis].has_value() == counted && read.dac[axis].has_value() == driven);
                if (counted)
                    QVERIFY(read.counts[axis]->low == made.verdicts.lMinEncoderVal[axis]
                            && read.counts[axis]->high == made.verdicts.lMaxEncoderVal[axis]);
                if (driven)
                    QVERIFY(read.dac[axis]->low == static_cast<double>(made.verdicts.fMinForceVal[axis]));
            }
        }
    }

    // What the application wrote of each device of the fleet, and of those that the stand-in plays.
    void readsWhatTheApplicationWrote() {
        const QFileInfoList files = QDir(EXPECTED_REPORTS).entryInfoList({"*.txt"});
        QVERIFY(files.size() >= 14);
        for (const QFileInfo& info : files) {
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const Reading reading = readReport(file.readAll());
            QVERIFY2(reading.report, qPrintable(info.fileName() + ": " + reading.why));
        }
    }

    // A report is none any more with a line less, a line twice, two lines exchanged or a verdict turned that counts.
    void understandsNothingElse() {
        const Made made(15);
        const QList<QByteArray> lines = made.text.split('\n');
        const auto isRead = [](const QList<QByteArray>& changed) {
            return readReport(changed.join('\n')).report.has_value();
        };
        QVERIFY(isRead(lines));
        const int last = lines.size() - 4;  // what follows is for comments
        for (int i = 0; i < last; ++i) {
            QList<QByteArray> changed = lines;
            changed.removeAt(i);
            QVERIFY2(!isRead(changed), lines[i]);
            changed.insert(i, lines[i]);
            changed.insert(i, lines[i]);
            QVERIFY2(!isRead(changed), lines[i]);
            changed = lines;
            changed.swapItemsAt(i, i + 1);
            QVERIFY2(lines[i] == lines[i + 1] || !isRead(changed), lines[i]);
            changed = lines;
            changed[i] += ' ';
            QVERIFY2(lines[i].startsWith('\t') || !isRead(changed), lines[i]);
        }
        const struct {
            QByteArray text;
            const char* why;
        } rows[] = {{overallTurned(made.text), "overall"},
                    {QByteArray(made.text).replace("(range ", "(range 1"), "is no range"},
                    {made.text.left(made.text.size() - 30), "has no end"},
                    {"", "has no end"},
                    {QByteArray(made.text).replace("Arm", "\xff\xfe"), "UTF-8"},
                    {QByteArray(made.text).replace("BOX TEST", "BOX TOAST"), "line"}};
        for (const auto& row : rows) {
            const Reading reading = readReport(row.text);
            QVERIFY2(!reading.report && reading.why.contains(row.why), qPrintable(row.why + (": " + reading.why)));
        }
    }

    // One line a file, in their order, and each report once.
    void importsFiles() {
        QStringList files, lines;
        const auto offer = [&](const QString& name, const char* said) {
            files << path(name);
            lines << path(name) + ": " + said;
        };
        write(path("empty"), "");
        write(path("long"), QByteArray(kLongestReport + 1, 'x'));
        write(path("other"), "what is this\n");
        for (unsigned number = 0; number < 3; ++number)
            write(path(QString::number(number)), Made(number).text);
        offer("none", "is not there");
        offer("0", "stored");
        offer("empty", "is empty");
        offer("long", "is longer than 1 MiB: no report");
        offer("1", "stored");
        offer("0", "is there already");
        offer("other", "stored, not understood: it has no end");
        offer("2", "stored");
        offer("none", "is not there");
        Store store(path("import.sqlite"));
        QCOMPARE(outputOf([&](QTextStream& out) { return importFiles(store, files, out); }, 1).split('\n'),
                 lines + QStringList{""});
        QCOMPARE(store.count(), qint64(4));
    }

    void storesOnceAndShows() {
        for (const QString& where : stores("once")) {
            Store store(where);
            const Made pass(4, "A"), fail(5, "<script>");
            QVERIFY(store.add(pass.text) && store.add(fail.text) && store.add("what is this\n"));
            QVERIFY(!store.add(pass.text) && !Store(where).add(fail.text));
            QCOMPARE(store.count(), qint64(3));
            std::vector<Run> runs;
            const auto take = [&runs](const Run& run) { runs.push_back(run); };
            Choice choice;
            choice.serial = "<script>";
            store.each(choice, take);
            QVERIFY(runs.size() == 1 && runs[0].operatorName == fail.subject.operatorName && runs[0].counts[0]);
            QCOMPARE(store.text(runs[0].id), fail.text);
            const QString json = outputOf([&](QTextStream& out) { return showRun(store, runs[0].id, true, out); });
            QCOMPARE(QJsonDocument::fromJson(json.toUtf8())["items"].toArray().size(),
                     static_cast<int>(std::count_if(fail.items.begin(), fail.items.end(), [](const report::Item& item) {
                         return item.verdict != report::Verdict::none;
                     })));
            choice = {};
            choice.verdict = "not-understood";
            QVERIFY(outputOf([&](QTextStream& out) { return listRuns(store, choice, out); }).contains("has no end"));
            choice.verdict.clear();
            choice.newest = 1;
            choice.until = runs[0].testedAt;  // the other one is a minute older
            runs.clear();
            store.each(choice, take);
            QVERIFY(runs.size() == 1 && runs[0].serial == "A");
            QCOMPARE(outputOf([&](QTextStream& out) { return exportCsv(store, {}, out); }).count("\r\n"), 4);
            QVERIFY_EXCEPTION_THROWN(store.add(QByteArray(kLongestReport + 1, ' ')), StoreError);
            QVERIFY_EXCEPTION_THROWN(store.text(99), StoreError);

            // What somebody changes behind its back is found.
            QCOMPARE(outputOf([&](QTextStream& out) { return verifyRuns(store, out); }), QString("3 runs, 0 wrong\n"));
            QSqlQuery change(store.database());
            QVERIFY(change.exec("UPDATE runs SET pass = 1 - pass WHERE serial = 'A'"));
            QVERIFY(change.exec("UPDATE texts SET packed = 'x' WHERE run = 3"));
            QVERIFY(outputOf([&](QTextStream& out) { return verifyRuns(store, out); }, 1).contains("3 runs, 2 wrong"));
            QVERIFY(change.exec("UPDATE records_schema SET version = 99"));
            QVERIFY_EXCEPTION_THROWN(Store{where}, StoreError);
        }
    }

    // What texts hold stays text; nothing is fetched from elsewhere.
    void pageOfItAll() {
        for (const QString& where : stores("page")) {
            Store store(where);
            QCOMPARE(outputOf([&](QTextStream& out) { return writePage(store, {}, out); }).count("Nothing."), 1);
            int passed = 0;
            for (unsigned number = 0; number < 450; ++number) {
                const Made made(number % 2 ? 15 + 32 * number : 13 + 32 * number, number < 3 ? "<script>" : "S");
                QVERIFY(store.add(made.text));
                passed += report::passes(made.items);
            }
            const QString page = outputOf([&](QTextStream& out) { return writePage(store, {}, out); });
            QVERIFY(page.contains("<b>450</b><span>runs") && !page.contains("<script") && !page.contains("http"));
            QVERIFY(page.contains(QString("<b>%1 %</b><span>pass<").arg(100.0 * passed / 450, 0, 'f', 1)));
            QVERIFY(page.contains("<b>2</b><span>devices") && page.contains("week of 2026-01-")
                    && page.count("<svg") > 20);
            QVERIFY(store.add(QByteArray(Made(13).text).replace("January", "Januar")));
            QVERIFY(
                outputOf([&](QTextStream& out) { return writePage(store, {}, out); }).contains("<b>451</b><span>runs"));
            Choice serial;
            serial.serial = "<script>";
            const QString life = outputOf([&](QTextStream& out) { return writePage(store, serial, out); });
            QVERIFY(life.contains("Runs of &lt;script&gt;") && life.count("<tr><td>") == 3
                    && !life.contains("<script"));
        }
    }

    void keepsWhateverHappens() {
        for (const QString& where : stores("kept")) {
            const QString logs = path(QString("logs-%1").arg(where.startsWith("postgres"))),
                          report = logs + "/Test_Reports";
            QVERIFY(QDir().mkpath(logs));
            QStringList said;
            const auto say = [&said](const QString& line) { said << line; };
            const auto stored = [&where] { return Store(where).count(); };
            write(report, Made(0).text);  // there before the keeper is
            Keeper keeper(report, logs + "/waiting", where, say);
            QVERIFY(keeper.look() && keeper.look() && stored() == 1 && said.isEmpty());
            replace(report, Made(1).text);
            QVERIFY(keeper.look() && stored() == 2);
            // Written into the file that is there, which takes its time, whatever the clock says meanwhile.
            const QByteArray slow = Made(2).text;
            for (const int days : {1, -1}) {
                write(report, slow.left(300 - days));
                QFile file(report);
                QVERIFY(file.open(QIODevice::ReadWrite)
                        && file.setFileTime(QDateTime::currentDateTime().addDays(days), QFile::FileModificationTime));
                QVERIFY(!keeper.look() && stored() == 2);
            }
            write(report, slow);
            QVERIFY(keeper.look() && stored() == 3);
            // One that never has its end is kept too, and one in the folder that somebody has changed.
            write(report, slow.left(400));
            Keeper impatient(report, logs + "/waiting", where, say, 50);
            QVERIFY(!impatient.look());
            QTRY_VERIFY(impatient.look());
            QVERIFY(stored() == 4 && said.takeLast().contains("has no end"));
            write(logs + "/waiting/" + digestOf("one") + ".report", "another");
            QVERIFY(impatient.look() && stored() == 4 && said.takeLast().contains(".damaged"));
            QCOMPARE(QDir(logs + "/waiting").entryList({"*.damaged"}).size(), 1);
            write(report, QByteArray(kLongestReport + 1, 'x'));
            QVERIFY(keeper.look() && keeper.look() && stored() == 4);
            QCOMPARE(said.filter("1 MiB").size(), 1);

            // Another program is writing into the file for longer than one waits.
            const bool postgres = where.startsWith("postgres");
            if (!postgres) {
                said.clear();
                replace(report, Made(5).text);
                Store(where).together([&] { QVERIFY(!keeper.look() && said.value(0).contains("lock")); });
                QVERIFY(keeper.look() && said.last().contains("written again"));
            } else {
                QVERIFY(Store(where).add(Made(5).text));
            }

            // The store is away: what comes waits in its folder, and a keeper that starts anew stores it.
            postgres ? m_postgres->stop() : void(QFile::rename(where, where + ".away"));
            if (!postgres)
                QVERIFY(QDir().mkpath(where));
            said.clear();
            for (int number : {3, 4}) {
                replace(report, Made(static_cast<unsigned>(number)).text);
                Keeper(report, logs + "/waiting", where, say).look();
            }
            QCOMPARE(QDir(logs + "/waiting").entryList({"*.report"}, QDir::Files).size(), 2);
            QVERIFY(!said.isEmpty() && said.filter("wait").size() == said.size());
            if (postgres)
                QVERIFY(m_postgres->start());
            else
                QVERIFY(QDir().rmdir(where) && QFile::rename(where + ".away", where));
            QVERIFY(keeper.look() || keeper.look());
            QCOMPARE(stored(), qint64(7));
            QVERIFY(QDir(logs + "/waiting").entryList({"*.report"}, QDir::Files).isEmpty());
        }
    }

    // The program, killed again and again while reports come, each of which stands for a moment only.
    void losesNothingWhenKilled() {
        const QString home = path("home"), report = home + "/logs/Test_Reports";
        QVERIFY(QDir().mkpath(home + "/logs"));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KNDD_HOME", home);
        program.setProcessEnvironment(environment);
        QRandomGenerator random(7);
        const QDir waiting(home + "/logs/records-waiting");
        for (unsigned number = 0; number < 25; ++number) {
            program.start(NOLVA_RECORDS_PROGRAM, {"keep"});
            QVERIFY(program.waitForStarted());
            QTest::qWait(static_cast<int>(random.bounded(60)));
            replace(report, Made(number).text);
            QTest::qWait(static_cast<int>(random.bounded(60)));
            program.kill();
            QVERIFY(program.waitForFinished());
            // The next report comes once this one was taken, by whichever keeper.
            Keeper(report, waiting.path(), home + "/logs/records.sqlite", [](const QString&) {}).look();
        }
        Store store(home + "/logs/records.sqlite");
        QCOMPARE(store.count(), qint64(25));
        QCOMPARE(outputOf([&](QTextStream& out) { return verifyRuns(store, out); }), QString("25 runs, 0 wrong\n"));
    }

    // A page or an export of which a part is missing must not pass for one.
    void tellsWhereOutputHasNoRoom() {
        const QString where = path("room.sqlite");
        QVERIFY(Store(where).add(Made(4).text));
        for (const char* command : {"export", "page", "show"}) {
            QProcess program;
            program.setStandardOutputFile("/dev/full");
            program.start(NOLVA_RECORDS_PROGRAM,
                          QStringList{command}
                              + (*command == 's' && command[1] == 'h' ? QStringList{"1"} : QStringList())
                              + QStringList{"--db", where});
            QVERIFY(program.waitForFinished());
            QVERIFY2(program.exitCode() == 1 && program.readAllStandardError().contains("could be written"), command);
        }
    }

    void refusesInOneLine() {
        const struct {
            QStringList arguments;
            int code;
            const char* said;
        } rows[] = {{{}, 2, "nolva-records keep"},
                    {{"fly"}, 2, "no such command"},
                    {{"show", "x"}, 2, "no such command"},
                    {{"import"}, 2, "no such command"},
                    {{"list", "--since", "yesterday"}, 2, "--since"},
                    {{"list", "--verdict", "good"}, 2, "--verdict"},
                    {{"list", "--db", "/proc/none/records.sqlite"}, 1, "cannot be made"},
                    {{"list", "--db", "postgresql://o:secret@localhost/x"}, 1, "does not belong"},
                    {{"list", "--db", "postgresql://nobody@localhost:1/x"}, 1, "onnect"},
                    {{"import", "/no/such/file", "--db", path("r.sqlite")}, 1, "is not there"}};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KNDD_HOME", path("refusing"));
        for (const auto& row : rows) {
            QProcess program;
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.setProcessEnvironment(environment);
            program.start(NOLVA_RECORDS_PROGRAM, row.arguments);
            QVERIFY(program.waitForFinished());
            const QByteArray said = program.readAll();
            QVERIFY2(program.exitCode() == row.code && said.contains(row.said) && !said.contains("secret"), said);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
