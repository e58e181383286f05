// RevealInFolder against a file-manager object on a private session bus of the test's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "runtime/reveal/reveal_in_folder.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/temp_dir.h"
#include "text/code_pages.h"

namespace quillet {
namespace {

// Records ShowItems calls and answers them as told: at once, with an error, or only when the
// test says so. Lives on a thread of its own, with a bus connection of its own.
class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    enum class Answer { Done, Error, Held };
    struct Call {
        QStringList uris;
        QString startupId;
    };

    explicit FileManager(Answer answer) : answer_(answer) {}
    std::vector<Call> Calls() {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    QStringList Shown() {
        QStringList shown;
        for (const Call& call : Calls()) shown += call.uris;
        return shown;
    }
    /// Answers the held calls with an error; on the object's thread.
    void FailHeld() {
        QMutexLocker lock(&mutex_);
        for (const QDBusMessage& call : held_) {
            QDBusConnection(QStringLiteral("fm"))
                .send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                            QStringLiteral("late")));
        }
        held_.clear();
    }

  public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        QMutexLocker lock(&mutex_);
        calls_.push_back({uris, startupId});
        if (answer_ == Answer::Error) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        } else if (answer_ == Answer::Held) {
            setDelayedReply(true);
            held_.push_back(message());
        }
    }

  private:
    const Answer answer_;
    QMutex mutex_;
    std::vector<Call> calls_;
    std::vector<QDBusMessage> held_;
};

// A FileManager on the run's bus while it lives, on a thread of its own.
class FileManagerOnBus {
  public:
    explicit FileManagerOnBus(FileManager::Answer answer) : manager_(answer) {
        manager_.moveToThread(&thread_);
        thread_.start();
        bool registered = false;
        QMetaObject::invokeMethod(
            &manager_,
            [&] {
                QDBusConnection bus = QDBusConnection::connectToBus(
                    QString::fromStdString(testing_support::RunBusAddress()), QStringLiteral("fm"));
                registered = bus.registerService(QStringLiteral("org.freedesktop.FileManager1")) &&
                             bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                                &manager_, QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
        EXPECT_TRUE(registered);
    }
    ~FileManagerOnBus() {
        QMetaObject::invokeMethod(
            &manager_, [] { QDBusConnection::disconnectFromBus(QStringLiteral("fm")); },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    FileManagerOnBus(const FileManagerOnBus&) = delete;
    FileManagerOnBus& operator=(const FileManagerOnBus&) = delete;

    FileManager& Manager() { return manager_; }

  private:
    QThread thread_;
    FileManager manager_;
};

class RevealTest : public testing::Test {
  protected:
    /// A file in the test's folder (GBK name, UTF-8 on disk).
    Text MakeFile(const Text& name) {
        const Text file = folder_.Path().string() + "/" + name;
        testing_support::WriteFileBytes(GbkToUtf8(file).str(), "x");
        return file;
    }

    /// Records the files whose folder it is asked to open.
    FolderOpener Opener() {
        return [this](std::string_view path) {
            opened_.emplace_back(path);
            return true;
        };
    }

    testing_support::TempDir folder_;
    std::vector<Text> opened_;
};

TEST_F(RevealTest, AsksTheFileManagerForTheFile) {
    FileManagerOnBus bus(FileManager::Answer::Done);
    FileManager& manager = bus.Manager();
    const Text file = MakeFile("歌手 - 歌名 #1.mp3");
    const std::string onDisk = GbkToUtf8(file).str();
    EXPECT_TRUE(RevealInFolder(file, {}, Opener()));
    EXPECT_FALSE(RevealInFolder(folder_.Path().string() + "/missing.mp3", {}, Opener()));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.Shown().isEmpty(); }, 10000));
    const QStringList shown = manager.Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(QUrl(shown[0]).toLocalFile(), QString::fromUtf8(onDisk));
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("%23")));  // "#" cannot end the path
}

TEST_F(RevealTest, ReturnsBeforeTheAnswerAndPassesTheStartupId) {
    // The file manager holds its answer until the test lets it go, which the test can do only
    // after RevealInFolder has returned: a call that waited would have run into its time-out
    // and opened the folder by then.
    FileManagerOnBus bus(FileManager::Answer::Held);
    FileManager& manager = bus.Manager();
    const Text file = MakeFile("歌.mp3");
    const std::string startupId = "quillet-4242-host-_TIME123456";
    EXPECT_TRUE(RevealInFolder(file, startupId, Opener()));
    EXPECT_TRUE(opened_.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.Calls().empty(); }, 10000));
    const std::vector<FileManager::Call> calls = manager.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].startupId, QString::fromStdString(startupId));
    EXPECT_TRUE(opened_.empty());

    // A late failure still opens the folder.
    QMetaObject::invokeMethod(&manager, [&manager] { manager.FailHeld(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 10000));
    EXPECT_EQ(opened_, std::vector<Text>{file});
}

TEST_F(RevealTest, OpensTheFolderWhenNoFileManagerShowsTheFile) {
    struct Row {
        const char* name;
        std::optional<FileManager::Answer> manager;  ///< none: no file manager on the bus
    };
    const Row rows[] = {{"FileManagerFails", FileManager::Answer::Error}, {"NoFileManager", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        opened_.clear();
        std::optional<FileManagerOnBus> bus;
        if (row.manager) bus.emplace(*row.manager);
        const Text file = MakeFile("歌.mp3");
        EXPECT_TRUE(RevealInFolder(file, "id", Opener()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 10000));
        EXPECT_EQ(opened_, std::vector<Text>{file});
        if (bus) {
            EXPECT_EQ(bus->Manager().Calls().size(), 1u);
        }
    }
}

}  // namespace
}  // namespace quillet

#include "reveal_test.moc"
