/*
 * Keeps the chat service's key in the desktop's secret store and falls back to the setting AIKey
 * where there is no such store. Each store operation is an asynchronous keychain job that run()
 * turns into a blocking call with a time limit. A second setting, AIKeyInStore, records that the
 * store holds the current key; storedKey uses it to decide which copy wins when both places have
 * one. Reading can therefore also write: storedKey moves a key from the settings into the store
 * and clears the copy left behind.
 */
#include "chat/KeyStore.h"

#include <qt6keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>

#include "core/Platform.h"
#include "core/Settings.h"

namespace chat {

namespace {

constexpr const char* kSecretService = "org.freedesktop.secrets";
constexpr int kAnswerWithinMs = 30000;  // a store that asks the user (unlocking) gets this long

// Together these two names identify the entry; with either one changed, a key already stored is no
// longer found.
const QString kStoreName = QStringLiteral("Korvalis");
const QString kEntry = QStringLiteral("AIKey");

// Whether the session bus has a Secret Service, running or to be started on demand.
bool secretServiceRuns() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(QString::fromLatin1(kSecretService))) return true;
    // A service that is not running yet still counts when the bus can start it on demand.
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(QString::fromLatin1(kSecretService));
}

class DesktopSecretStore : public SecretStore {
public:
    Result read() override {
        return run(new QKeychain::ReadPasswordJob(kStoreName),
                   [](QKeychain::Job* job) { static_cast<QKeychain::ReadPasswordJob*>(job)->setKey(kEntry); });
    }
    Result write(const std::string& key) override {
        return run(new QKeychain::WritePasswordJob(kStoreName), [&key](QKeychain::Job* job) {
            auto* w = static_cast<QKeychain::WritePasswordJob*>(job);
            w->setKey(kEntry);
            w->setTextData(QString::fromStdString(key));
        });
    }
    Result remove() override {
        return run(new QKeychain::DeletePasswordJob(kStoreName),
                   [](QKeychain::Job* job) { static_cast<QKeychain::DeletePasswordJob*>(job)->setKey(kEntry); });
    }

private:
    // Starts the job and waits for its answer. A job that does not answer in time is left to end on
    // its own (it deletes itself) and counts as failed.
    template <class Prepare>
    Result run(QKeychain::Job* job, Prepare prepare) {
        Result result;
        if (!secretServiceRuns()) {
            // The job was never started, so its automatic deletion after finishing would not
            // happen.
            delete job;
            return result;  // NoStore
        }
        auto answer = std::make_shared<Result>();
        auto answered = std::make_shared<bool>(false);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);  // never a file in clear in place of the store
        prepare(job);
        QEventLoop loop;
        // The loop is the context object, so the connection ends with it at the latest. The value
        // is filled in for a read job only; for writing and deleting the cast gives null and the
        // value stays as it was.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [answer, answered, &loop](QKeychain::Job* done) {
            *answered = true;
            switch (done->error()) {
                case QKeychain::NoError:
                    answer->outcome = Outcome::Done;
                    if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                        answer->value = r->textData().toStdString();
                    break;
                case QKeychain::EntryNotFound: answer->outcome = Outcome::NotFound; break;
                case QKeychain::NoBackendAvailable:
                case QKeychain::NotImplemented: answer->outcome = Outcome::NoStore; break;
                default:
                    answer->outcome = Outcome::Failed;
                    answer->error = done->errorString().toStdString();
                    break;
            }
            loop.quit();
        });
        QTimer::singleShot(kAnswerWithinMs, &loop, &QEventLoop::quit);
        job->start();
        // A job that finished during start() has already called quit(), which has no effect on a
        // loop not yet running; entering it then would wait for the timer. While the loop runs,
        // other events of this thread are handled too, so callers can be re-entered.
        if (!*answered) loop.exec();
        if (!*answered) {
            // The handler refers to the local loop, so a late answer must not reach it after this
            // return.
            QObject::disconnect(job, nullptr, &loop, nullptr);
            result.outcome = Outcome::Failed;
            result.error = "no answer from " + std::string(kSecretService);
            return result;
        }
        return *answer;
    }
};

std::unique_ptr<SecretStore>& installed() {
    static std::unique_ptr<SecretStore> store;
    return store;
}

}  // namespace

std::unique_ptr<SecretStore> desktopSecretStore() { return std::make_unique<DesktopSecretStore>(); }

// The desktop store is created on first use, and again after a null store was installed. The
// reference is valid until installSecretStore replaces the store.
SecretStore& secretStore() {
    if (!installed()) installed() = desktopSecretStore();
    return *installed();
}

void installSecretStore(std::unique_ptr<SecretStore> store) { installed() = std::move(store); }

namespace {

constexpr const char* kInStoreSetting = "AIKeyInStore";

bool markedInStore() { return DECLenFUNCT::settingOr(kInStoreSetting) == "true"; }

// Writes only on a change, since storedKey calls this on each successful read from the store.
void markInStore(bool inStore) {
    if (markedInStore() != inStore) DECLenFUNCT::SetALGEMEEN(kInStoreSetting, inStore ? "true" : "");
}

}  // namespace

// The store's key wins when the settings have none or the mark is set. Without the mark, a key in
// the settings is the newer one: if the store holds A and B was saved while no store was
// available, keepKey put B in the settings and cleared the mark, so B now overwrites A in the
// store and is returned. The settings copy is cleared only after the store has accepted the key.
// If the store is absent or fails, the settings value is returned as it is, possibly empty.
std::string storedKey() {
    const std::string inSettings = DECLenFUNCT::settingOr("AIKey");
    const SecretStore::Result kept = secretStore().read();
    if (kept.outcome == SecretStore::Outcome::Done && !kept.value.empty() && (inSettings.empty() || markedInStore())) {
        if (!inSettings.empty()) DECLenFUNCT::SetALGEMEEN("AIKey", "");  // a copy left from before
        markInStore(true);
        return kept.value;
    }
    if ((kept.outcome == SecretStore::Outcome::NotFound || kept.outcome == SecretStore::Outcome::Done) &&
        !inSettings.empty()) {
        // A key kept before the store ran, or typed while it did not, moves into it.
        if (secretStore().write(inSettings).outcome == SecretStore::Outcome::Done) {
            DECLenFUNCT::SetALGEMEEN("AIKey", "");
            markInStore(true);
        } else {
            Platform::debugLog("storedKey: the key stays in main.sqlite; the secret store did not take it");
        }
    }
    return inSettings;
}

bool keptInSettings() { return secretStore().read().outcome == SecretStore::Outcome::NoStore; }

// Tells a key that exists but cannot be read now from one never entered. The settings are checked
// first, so the store is asked only when they leave the question open.
bool keyOutOfReach() {
    return markedInStore() && DECLenFUNCT::settingOr("AIKey").empty() &&
           secretStore().read().outcome == SecretStore::Outcome::NoStore;
}

// Returns an empty text on success and an error text otherwise. An empty key means removal; the
// mark is then cleared only when the store confirms that it has no entry.
std::string keepKey(const std::string& key) {
    if (key.empty()) {
        const SecretStore::Result removed = secretStore().remove();
        if (removed.outcome == SecretStore::Outcome::Failed)
            Platform::debugLog("keepKey: the secret store did not remove the key: " + removed.error);
        DECLenFUNCT::SetALGEMEEN("AIKey", "");
        if (removed.outcome == SecretStore::Outcome::Done || removed.outcome == SecretStore::Outcome::NotFound)
            markInStore(false);
        return {};
    }
    const SecretStore::Result written = secretStore().write(key);
    switch (written.outcome) {
        case SecretStore::Outcome::Done:
        case SecretStore::Outcome::NotFound:
            DECLenFUNCT::SetALGEMEEN("AIKey", "");
            markInStore(true);
            return {};
        case SecretStore::Outcome::NoStore:
            // With the mark cleared, storedKey will prefer this copy over an older key once a
            // store is available.
            DECLenFUNCT::SetALGEMEEN("AIKey", key);
            markInStore(false);
            return {};
        case SecretStore::Outcome::Failed: break;
    }
    // A failed write leaves the settings and the mark untouched. The "?" keeps a failure without a
    // message from looking like success.
    return written.error.empty() ? std::string("?") : written.error;
}

}  // namespace chat
