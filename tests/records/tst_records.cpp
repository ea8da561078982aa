// Every run is kept: reports as the application prints them are read back whole, stored once on either database, and
// not lost by a keeper that is killed, a store that is away or a report that is half there.
#include <signal.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <ctime>

#include "chart.h"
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
    // East of UTC, and where numbers have a comma if such a locale can be made.
    void initTestCase() {
        qputenv("TZ", "JST-9");
        tzset();
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", path("de_DE.UTF-8")});
        qputenv("LOCPATH", m_folder.path().toLocal8Bit());
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        qunsetenv("LOCPATH");
        m_postgres = std::make_unique<Postgres>(path("postgres"));
        QVERIFY2(m_postgres->runs(), qPrintable(m_postgres->why()));
    }

    void readsWhatIsPrinted() {
        for (unsigned number = 0; number < 96; ++number) {
            Made made(number);
            const int day = static_cast<int>(number);
            const QDateTime when(QDate(2026, 1 + day % 12, 1 + day % 28), QTime(day % 24, 8));
            made.subject.date = QLocale::c().toString(when, "MMMM-dd-yyyy  hh-mm-ss-AP");
            made.print();
            const Reading reading = readReport(made.text + "A note.\n\tAnd another.");
            QVERIFY2(reading.report, qPrintable(reading.why));
            const UnderstoodReport& read = *reading.report;
            QCOMPARE(printed(read.items), made.text);
            QVERIFY(read.serial == "S-1" && read.operatorName == made.subject.operatorName);
            QVERIFY(read.model == made.subject.model && read.interfaceName == "USB port" && read.device == "Arm");
            QCOMPARE(read.comments, QString("A note.\n\tAnd another."));
            QCOMPARE(read.testedAt, when);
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

    // Each failed item by its name, but for those that do not count.
    void namesWhatFails() {
        Made made(7, "S-1", true);
        made.verdicts.bManualEncoderPass[1] = made.verdicts.bEncoderPass[4] = made.verdicts.bCalibrationPass = false;
        made.print();
        const QStringList failed = readReport(made.text).report->failed();
        QCOMPARE(failed.filter("axis"),
                 (QStringList{"ENCODERS/automatic/gimbal axis 2", "ENCODERS/manual/base axis 2"}));
        QVERIFY(failed.filter("calibrat").isEmpty());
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
        Made known(15, "S-1", true);
        known.verdicts.fMinForceVal[0] = -100;
        known.verdicts.fMaxForceVal[0] = 204;
        known.print();
        const QByteArray width = "204.000 DAC (range 304.000 DAC)";
        QVERIFY(known.text.count(width) == 1 && readReport(known.text).report);
        const auto with = [&](const QByteArray& other) { return QByteArray(known.text).replace(width, other); };
        const struct {
            QByteArray text;
            QString why;
        } rows[] = {{overallTurned(made.text), "overall"},
                    {overallTurned(known.text), "overall"},
                    {with("204.000 DAC (range 204.000 DAC)"), "is no range"},
                    {with("204.000 DAC (range 304.000 cm)"), "is no range"},
                    {with("\xe2\x80\xae DAC (range 304.000 DAC)"), "? DAC (range 304.000 DAC)\" is no range"},
                    {QByteArray(made.text).replace("Arm", "Ar\xc3"), "UTF-8"},
                    {QByteArray(made.text).replace("Arm",
                                                   "\xef\xbb\xbf"
                                                   "Arm"),
                     "or no line"},
                    {QByteArray(made.text).replace("(range ", "(range 1"), "is no range"},
                    {made.text.left(made.text.size() - 30), "has no end"},
                    {"", "has no end"},
                    {QByteArray(made.text).replace("Arm", "\xff\xfe"), "UTF-8"},
                    {QByteArray(made.text).replace("BOX TEST", "BOX TOAST"),
                     QString("line %1:").arg(made.text.left(made.text.indexOf("BOX TEST")).count('\n') + 1)}};
        for (const auto& row : rows) {
            const Reading reading = readReport(row.text);
            QVERIFY2(!reading.report && reading.why.contains(row.why), qPrintable(row.why + ": " + reading.why));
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
            const QString serial = "=<script>\"";
            const Made pass(4, "A"), fail(5, serial);
            QVERIFY(store.add(pass.text) && store.add(fail.text) && store.add("what is this\n"));
            QVERIFY(!store.add(pass.text) && !Store(where).add(fail.text));
            QCOMPARE(store.count(), qint64(3));
            std::vector<Run> runs;
            const auto take = [&runs](const Run& run) { runs.push_back(run); };
            Choice choice;
            choice.serial = serial;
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
            choice.verdict = "fail";
            QVERIFY(!outputOf([&](QTextStream& out) { return listRuns(store, choice, out); }).contains("has no end"));
            choice.verdict.clear();
            choice.newest = 1;
            const QString newest = outputOf([&](QTextStream& out) { return listRuns(store, choice, out); });
            QVERIFY2(newest.contains(serial) && !newest.contains('\t'), qPrintable(newest));
            choice.until = runs[0].testedAt;  // the other one is a minute older
            runs.clear();
            store.each(choice, take);
            QVERIFY(runs.size() == 1 && runs[0].serial == "A");
            const QString table = outputOf([&](QTextStream& out) { return exportCsv(store, {}, out); });
            QVERIFY2(table.count("\r\n") == 4 && table.contains(",\"'=<script>\"\"\",")
                         && table.contains("Z,2025-12-31T23:05:00Z,"),
                     qPrintable(table));
            QVERIFY(store.isPostgres() || (QFile(where).permissions() & ~QFile::Permissions(0x6600)) == 0);
            QVERIFY_EXCEPTION_THROWN(store.add(QByteArray(kLongestReport + 1, ' ')), StoreError);
            QVERIFY_EXCEPTION_THROWN(store.text(99), StoreError);

            // What somebody changes behind its back is found.
            QCOMPARE(outputOf([&](QTextStream& out) { return verifyRuns(store, out); }), QString("3 runs, 0 wrong\n"));
            QSqlQuery change(store.database());
            for (const char* statement :
                 {"UPDATE runs SET pass = 1 - pass WHERE id = 1", "UPDATE runs SET dac_6_high = 1 WHERE id = 1",
                  "UPDATE runs SET why = 'x' WHERE id = 1",
                  "UPDATE runs SET tested_at = tested_at + 604800000 WHERE id = 1",
                  "UPDATE texts SET packed = 'x' WHERE run = 3"}) {
                QVERIFY(change.exec("BEGIN") && change.exec(statement));
                const QString found = outputOf([&](QTextStream& out) { return verifyRuns(store, out); }, 1);
                QVERIFY2(found.contains("3 runs, 1 wrong") && change.exec("ROLLBACK"), qPrintable(statement + found));
            }
            QVERIFY(change.exec("UPDATE records_schema SET version = 99"));
            QVERIFY_EXCEPTION_THROWN(Store{where}, StoreError);
        }
    }

    // What texts hold stays text; nothing is fetched from elsewhere.
    void pageOfItAll() {
        for (const QString& where : stores("page")) {
            Store store(where);
            QCOMPARE(outputOf([&](QTextStream& out) { return writePage(store, {}, out); }).count("Nothing."), 1);
            int passed = 0, first = 0;
            for (unsigned number = 0; number < 450; ++number) {
                Made made(number % 2 ? 15 + 32 * number : 13 + 32 * number, number < 3 ? "<script>%1" : "S");
                made.subject.cardType = number < 3 ? kCardLan : kCardUsb;
                made.print();
                QVERIFY(store.add(made.text));
                passed += report::passes(made.items);
                first += (number == 0 || number == 3) && report::passes(made.items);
            }
            const QString page = outputOf([&](QTextStream& out) { return writePage(store, {}, out); });
            QVERIFY(page.contains("<b>450</b><span>runs") && !page.contains("<script") && !page.contains("http"));
            QVERIFY(page.contains(QString("<b>%1 %</b><span>pass<").arg(100.0 * passed / 450, 0, 'f', 1)));
            QVERIFY(page.contains("<b>2</b><span>devices") && page.contains("week of 2026-01-05")
                    && page.count("<svg") > 20);
            // Lines with few runs show their own alone; what fails most stands first, with its share.
            QVERIFY(page.contains("<title>&lt;script&gt;%1, January") && !page.contains("<title>S, "));
            QVERIFY(page.contains("together 100.0 %") != page.contains(" more</p>") && !page.contains("together 0.0"));
            // What has no date that can be read is of the day when it was stored, and not the first of its serial.
            const QString atFirst = QString("<b>%1 %</b><span>pass at").arg(50.0 * first, 0, 'f', 1);
            QVERIFY2(first < 2 && page.contains(atFirst), qPrintable(atFirst));
            QVERIFY(store.add(QByteArray(Made(13, "S", true).text).replace("January", "Januar")));
            const QString more = outputOf([&](QTextStream& out) { return writePage(store, {}, out); });
            QVERIFY(more.contains("<b>451</b><span>runs") && more.contains(atFirst));
            Choice serial;
            serial.serial = "<script>%1";
            const QString life = outputOf([&](QTextStream& out) { return writePage(store, serial, out); });
            QVERIFY(life.contains("Runs of &lt;script&gt;") && life.count("<tr><td>") == 3 && !life.contains("<script")
                    && !life.contains("<b>\tO"));
        }
        // Three points, of which one lies below the limits and one above; the second of two bars is half as long.
        Chart chart;
        for (const double value : {1.0, 5.0, 9.0})
            chart.points.push_back({value, value, value, value, {}});
        chart.lower = 2;
        chart.upper = 8;
        const QString lines = lineChart(chart), bars = barChart({{"a", 4, 0.5, {}}, {"b", 2, 0.5, {}}});
        QCOMPARE(lines.count("class=\"out\""), 2);
        const auto height = [&lines](int point) {
            return lines.section("cy=\"", point, point).section('"', 0, 0).toDouble();
        };
        QVERIFY(height(1) > height(2) && height(2) > height(3));
        QVERIFY(bars.contains("\"part\" width=\"50.0\"") && bars.contains("\"part\" width=\"25.0\""));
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
            write(report, slow.left(401));  // not at once, however long the one before stood, but not lost at the end
            QVERIFY(!impatient.look());
            Keeper(report, logs + "/waiting", where, say, 50).keep([] { return true; });
            QVERIFY(stored() == 5 && said.takeLast().contains("has no end") && impatient.look());
            write(logs + "/waiting/" + digestOf("one") + ".report", "another");
            QVERIFY(impatient.look() && stored() == 5 && said.takeLast().contains(".damaged"));
            QCOMPARE(QDir(logs + "/waiting").entryList({"*.damaged"}).size(), 1);
            write(report, QByteArray(kLongestReport + 1, 'x'));
            QVERIFY(keeper.look() && keeper.look() && stored() == 5);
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
            QCOMPARE(stored(), qint64(8));
            QVERIFY(QDir(logs + "/waiting").entryList({"*.report"}, QDir::Files).isEmpty());
        }
    }

    // The program takes what comes while the database keeps it waiting, says so once, and stores it as soon as it may.
    void takesWhileTheStoreWaits() {
        const QString home = path("busy"), report = home + "/logs/Test_Reports", where = home + "/logs/records.sqlite";
        Store store(where);
        QSqlQuery other(store.database());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KNDD_HOME", home);
        program.setProcessEnvironment(environment);
        const QDir waiting(home + "/logs/records-waiting");
        const auto wait = [&waiting] {
            return waiting.exists() ? waiting.entryList({"*.report"}, QDir::Files).size() : 0;
        };
        program.start(NOLVA_RECORDS_PROGRAM, {"keep"});
        QVERIFY(program.waitForStarted());
        replace(report, Made(0).text);
        QTRY_COMPARE(store.count(), qint64(1));
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        for (const unsigned number : {1, 2, 3}) {
            replace(report, Made(number).text);
            QTRY_COMPARE_WITH_TIMEOUT(wait(), static_cast<int>(number), 3000);
        }
        QVERIFY(other.exec("COMMIT"));
        QTRY_COMPARE(store.count(), qint64(4));
        QVERIFY(other.exec("CREATE TRIGGER full BEFORE INSERT ON runs BEGIN SELECT RAISE(ABORT, 'no room'); END"));
        for (const unsigned number : {4, 5}) {
            replace(report, Made(number).text);
            QTRY_COMPARE(wait(), static_cast<int>(number) - 3);
        }
        QTest::qWait(1000);
        QVERIFY(other.exec("DROP TRIGGER full"));
        QTRY_COMPARE(store.count(), qint64(6));
        program.terminate();
        QVERIFY(program.waitForFinished() && program.exitCode() == 0);
        const QString said = program.readAllStandardError();
        QVERIFY2(said.count("no room") == 2 && said.count("can be written again") == 1 + said.count("is locked"),
                 qPrintable(said));
    }

    // What neither the store nor the folder takes is held; what was well in between is told again.
    void holdsWhatNothingTakes() {
        const QString report = path("held-report"), where = path("held.sqlite");
        write(path("no-folder"), "");
        QVERIFY(QDir().mkpath(where));
        QStringList said;
        Keeper keeper(report, path("no-folder/waiting"), where, [&said](const QString& line) { said << line; });
        for (const unsigned number : {0, 1}) {
            replace(report, Made(number).text);
            QVERIFY(!keeper.look());
        }
        QVERIFY(said.filter("held in memory").size() == 1 && QDir().rmdir(where) && keeper.look());
        QCOMPARE(Store(where).count(), qint64(2));
        for (const unsigned number : {2, 3}) {
            write(report, QByteArray(kLongestReport + 1, 'x'));
            QVERIFY(keeper.look());
            replace(report, Made(number).text);
            QVERIFY(keeper.look());
        }
        QCOMPARE(said.filter("1 MiB").size(), 2);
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
                    {{"import", "/dev/null", "--db", "/proc/none/records.sqlite"}, 1, "cannot be made"},
                    {{"list", "--db", path("typo.sqlite")}, 0, "typo.sqlite is not there"},
                    {{"verify", "--db", path("typo.sqlite")}, 1, "typo.sqlite is not there"},
                    {{"compare", "A", "B", "--newest", "5"}, 2, "compare takes no --newest"},
                    {{"list", "--db", "postgresql://o:secret@localhost/x"}, 1, "does not belong"},
                    {{"list", "--db", "postgresql://o@localhost/x?password=secret"}, 1, "does not belong"},
                    {{"list", "--db", "postgresql://o@localhost/x?sslmode=require"}, 1, "no address"},
                    {{"list", "--db", "postgresql://o@localhost:5x/x"}, 1, "no address"},
                    {{"list", "--db", "postgresql://nobody@localhost:1/x"}, 1, "onnect"},
                    {{"keep", "--with", "abc"}, 2, "--with"},
                    {{"page", "--newest", "5"}, 2, "--newest"},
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
        QVERIFY(!QFile::exists(path("typo.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
