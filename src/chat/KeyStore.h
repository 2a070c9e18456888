#pragma once
// Where the AI service's key is kept at rest: in the desktop's secret store (the Secret Service,
// org.freedesktop.secrets on the session bus, through QtKeychain) where one runs, and only otherwise
// in the general database main.sqlite (setting AIKey). A key still found in main.sqlite while a
// store runs is moved into the store; where the store holds one too, the one in main.sqlite was
// typed while no store ran and takes the store's place. The setting AIKeyInStore ("true") says that
// the key was put in the store, so that a start without a running store can say where the key is.
// The store sits behind SecretStore so that tests put a double in its place. Called on the GUI
// thread: a store's answer is awaited in a local event loop.

#include <memory>
#include <string>

namespace chat {

class SecretStore {
public:
    enum class Outcome {
        Done,      // read (value set), written or removed
        NotFound,  // the store runs and holds no key
        NoStore,   // no store runs: the key belongs in main.sqlite
        Failed,    // the store runs but refused or did not answer (error says why)
    };
    struct Result {
        Outcome outcome = Outcome::NoStore;
        std::string value;
        std::string error;
    };
    virtual ~SecretStore() = default;
    virtual Result read() = 0;
    virtual Result write(const std::string& key) = 0;
    virtual Result remove() = 0;
};

// The desktop's store: NoStore when the session bus has no Secret Service (running or startable).
std::unique_ptr<SecretStore> desktopSecretStore();
// The store in use: the desktop's, unless another was installed (nullptr puts the desktop's back).
SecretStore& secretStore();
void installSecretStore(std::unique_ptr<SecretStore> store);

// The kept key; empty when none is kept.
std::string storedKey();
// Whether no secret store runs now (the store in use answers NoStore): a key typed now is then kept in
// main.sqlite, which whoever has a copy of it reads (its key is built into the program).
bool keptInSettings();
// Whether the key is kept in the desktop's secret store while no store runs now (the chat then sends
// no key, and a hosted service refuses the question).
bool keyOutOfReach();
// Keeps the key where it belongs (an empty key removes it from both places). Answers why it could not
// be kept (a store that runs but refused it: nothing is written to main.sqlite then); empty when kept.
std::string keepKey(const std::string& key);

}  // namespace chat
