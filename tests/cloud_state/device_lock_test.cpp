// The guardian's device lock: the set-up form's rule, the PIN check value, where the lock is
// kept and found, unlocking, and what the lock does to the server at start and on refresh.
#include <gtest/gtest.h>

#include <fstream>

#include "base/files.h"
#include "cloud/device_lock.h"
#include "cloud_state_fixture.h"
#include "job_in_flight.h"
#include "sys/secrets.h"

namespace {

// Checks form only: exactly 64 characters of 0-9 or a-f, so upper-case hex, a shorter digest and
// an empty string fail. Two different hashes both pass, so the tests compare the values
// separately.
bool is_check_value(const std::string& value) {
    if (value.size() != 64) return false;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

class DeviceLocks : public CloudStateTest {
protected:
    std::filesystem::path lock_file() const { return saves / "device_lock.json"; }
    // A failed ASSERT_TRUE returns from this helper and not from the test that called it; the test
    // then goes on without the file.
    void write_lock_file(std::string_view text) {
        ASSERT_TRUE(base::write_file_creating_folders(lock_file(), text));
    }
    // Returns the raw text under the key without parsing it, so a test can tell an unreadable
    // value that was left in place from no value at all.
    static std::optional<std::string> stored() { return sys::secrets::get("device-lock"); }

    // The two locks differ in all four fields, so comparing a loaded lock with either shows
    // whether it came from the store or the file. Their pins are repeated letters and not hashes
    // of a PIN, so they serve the storage tests and not the unlocking one.
    const cloud::DeviceLock stored_lock{"kid", "11111111-2222-4333-8444-555555555555", std::string(64, 'a'),
                                        "https://lock.test"};
    const cloud::DeviceLock file_lock{"old", "66666666-2222-4333-8444-555555555555", std::string(64, 'b'),
                                      "https://file.test"};
};

}  // namespace

TEST_F(DeviceLocks, SetUpIsEnabledOnlyForAMatchingDigitPinAPasswordAndNoForegroundJob) {
    struct Case {
        const char *pin, *again, *password;
        // Nullopt means no job is in flight, false a foreground job and true a background job. A
        // foreground job alone is enough to disable the form.
        std::optional<bool> job;
        bool enabled;
    };
    // The rejected rows each break one thing. Blanks and tabs around a PIN are ignored, "123" is
    // too short, and "12a4" has the length but not the digits. The last row holds four
    // Arabic-Indic digits: they are digits in Unicode, but just ASCII 0-9 count.
    const Case cases[] = {
        {"1234", "1234", "pw", std::nullopt, true},   {" 1234 ", "1234\t", "pw", std::nullopt, true},
        {"123", "123", "pw", std::nullopt, false},    {"12a4", "12a4", "pw", std::nullopt, false},
        {"1234", "1235", "pw", std::nullopt, false},  {"1234", "1234", "", std::nullopt, false},
        {"1234", "1234", "pw", false, false},         {"1234", "1234", "pw", true, true},
        {"", "", "pw", std::nullopt, false},          {"١٢٣٤", "١٢٣٤", "pw", std::nullopt, false},
    };
    cloud::CloudState state = fresh();
    for (const Case& c : cases) {
        // One state serves all rows, so the job is set again for each of them, nullopt included;
        // otherwise the foreground job of one row would disable the next.
        set_job_in_flight(state, c.job);
        EXPECT_EQ(cloud::can_set_up_device(state, c.pin, c.again, c.password), c.enabled)
            << "'" << c.pin << "' '" << c.again << "' '" << c.password << "'";
    }
}

TEST_F(DeviceLocks, SetUpMakesAPendingLockAndSignsInAsTheChild) {
    cloud::CloudState state = on_server(api.url());
    // This name is the child's: it becomes the username of the pending lock and of the login
    // request, and set_up_device clears it once it is used.
    state.device_setup_for = "kid";
    std::string pin = " 1234 ", again = "1234", password = "kid-password";
    cloud::set_up_device(state, pin, again, password);
    // The three strings are passed by reference and emptied by the call itself, before the sign-in
    // job has been run to its end.
    EXPECT_TRUE(pin.empty() && again.empty() && password.empty());
    EXPECT_FALSE(state.device_setup_for);
    ASSERT_TRUE(state.pending_device_lock);
    EXPECT_EQ(state.pending_device_lock->username, "kid");
    // The salt is new for each lock, so the expected value is computed from the lock's own salt.
    // Hashing "1234" although " 1234 " was typed shows that the blanks are removed before hashing.
    EXPECT_EQ(state.pending_device_lock->pin, cloud::device_lock_pin_hash(state.pending_device_lock->salt, "1234"));
    // The server stays empty while the lock is pending. It is filled in when a refresh confirms
    // the sign-in, as ARefreshKeepsOnlyThePendingLockOfTheSignedInChild checks.
    EXPECT_TRUE(state.pending_device_lock->server.empty());
    ASSERT_TRUE(settle(state));
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(api.requests()[0].path, "/api/v1/auth/login");
    EXPECT_EQ(api.requests()[0].body, R"({"username":"kid","password":"kid-password"})");
}

TEST_F(DeviceLocks, CheckValuesAreSaltedHexAndChangeWithEveryCharacter) {
    // Both locks get the same name and PIN, so their different check values can come from the salt
    // alone.
    const cloud::DeviceLock a = cloud::new_device_lock("kid", "1234");
    const cloud::DeviceLock b = cloud::new_device_lock("kid", "1234");
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.pin, b.pin);
    // 36 characters is the length of a hyphenated UUID, 32 hex digits and 4 hyphens, like the
    // salts written out in the fixture.
    EXPECT_EQ(a.salt.size(), 36u);
    const std::string base_value = cloud::device_lock_pin_hash(a.salt, "1234");
    EXPECT_EQ(base_value, a.pin);
    std::string other_salt = a.salt;
    // Swaps the first character for one that is sure to differ: '0' becomes '1' and anything else
    // becomes '0'.
    other_salt[0] = other_salt[0] == '0' ? '1' : '0';
    for (const std::string& value :
         {base_value, cloud::device_lock_pin_hash(other_salt, "1234"), cloud::device_lock_pin_hash(a.salt, "1235")})
        EXPECT_TRUE(is_check_value(value)) << value;
    EXPECT_NE(cloud::device_lock_pin_hash(other_salt, "1234"), base_value);
    EXPECT_NE(cloud::device_lock_pin_hash(a.salt, "1235"), base_value);
}

TEST_F(DeviceLocks, ReadsBothFormsAndRefusesMissingOrRepeatedMembers) {
    const cloud::DeviceLock lock{"kid", "s", "p", "https://x.test"};
    EXPECT_EQ(cloud::device_lock_json(lock), R"({"username":"kid","salt":"s","pin":"p","server":"https://x.test"})");
    // If parsing fails, value_or supplies an empty lock, so the comparison fails with both values
    // printed instead of reading an empty optional.
    EXPECT_EQ(cloud::parse_device_lock(cloud::device_lock_json(lock)).value_or(cloud::DeviceLock{}), lock);
    // The array form has no keys, so position decides: username, salt, pin, server.
    EXPECT_EQ(cloud::parse_device_lock(R"(["kid","s","p","https://x.test"])").value_or(cloud::DeviceLock{}), lock);
    EXPECT_EQ(cloud::parse_device_lock(R"({"server":"https://x.test","extra":1,"pin":"p","salt":"s","username":"kid"})")
                  .value_or(cloud::DeviceLock{}),
              lock);
    // In order: no server, server given twice, an array one element short, a number as username, a
    // cut-off object, empty text, a JSON null and bytes that are not UTF-8. Each gives no lock at
    // all, not a partly filled one.
    for (const char* bad : {R"({"username":"kid","salt":"s","pin":"p"})",
                            R"({"username":"kid","salt":"s","pin":"p","server":"a","server":"b"})",
                            R"(["kid","s","p"])", R"({"username":1,"salt":"s","pin":"p","server":""})", "{", "",
                            "null", "\xff\xfe"})
        EXPECT_FALSE(cloud::parse_device_lock(bad)) << bad;
}

TEST_F(DeviceLocks, TheStoreBeatsTheFileAndTheFileMovesIntoTheStore) {
    ASSERT_TRUE(sys::secrets::set("device-lock", cloud::device_lock_json(stored_lock)));
    write_lock_file(cloud::device_lock_json(file_lock));
    EXPECT_EQ(cloud::load_device_lock(saves), stored_lock);
    // The file goes even though the store won, so an outdated lock can't come back from it later.
    EXPECT_FALSE(std::filesystem::exists(lock_file()));

    ASSERT_TRUE(sys::secrets::set("device-lock", ""));
    write_lock_file(cloud::device_lock_json(file_lock));
    EXPECT_EQ(cloud::load_device_lock(saves), file_lock);
    // The file's lock is not just returned but written to the store in the same JSON form, so the
    // next load finds it there after the file is gone.
    EXPECT_EQ(stored(), cloud::device_lock_json(file_lock));
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

TEST_F(DeviceLocks, CorruptLocksAreNoLocks) {
    // The closing brace is missing, so the store holds a value that can't be parsed, and the file
    // beside it is no better.
    ASSERT_TRUE(sys::secrets::set("device-lock", R"({"username":"kid")"));
    write_lock_file("not json");
    EXPECT_FALSE(cloud::load_device_lock(saves));
    EXPECT_EQ(stored(), R"({"username":"kid")") << "an unreadable value stays where it is";
    EXPECT_FALSE(cloud::read_device_lock_file(saves / "missing.json"));

    write_lock_file(cloud::device_lock_json(file_lock));
    EXPECT_EQ(cloud::load_device_lock(saves), file_lock) << "the file stands in for an unreadable store value";
}

TEST_F(DeviceLocks, ScreenshotModeKeepsTheFileOnlyYetAStoredLockHolds) {
    ScopedEnv screenshot{"MORVIC_SCREENSHOT", "1"};
    ASSERT_TRUE(cloud::save_device_lock(saves, file_lock));
    EXPECT_EQ(cloud::read_device_lock_file(lock_file()), file_lock);
    EXPECT_FALSE(stored()) << "the store is not written";
    EXPECT_EQ(cloud::load_device_lock(saves), file_lock);

    // Saving nullopt is how a lock is removed; in this mode that means deleting the file.
    ASSERT_TRUE(cloud::save_device_lock(saves, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(lock_file()));
    EXPECT_TRUE(cloud::save_device_lock(saves, std::nullopt)) << "a missing file is already unlocked";

    // The variable is lifted while the store is filled and then set again, so the stored lock
    // stands for one kept by an ordinary run.
    screenshot.set(std::nullopt);
    ASSERT_TRUE(sys::secrets::set("device-lock", cloud::device_lock_json(stored_lock)));
    screenshot.set("1");
    write_lock_file(cloud::device_lock_json(file_lock));
    EXPECT_EQ(cloud::load_device_lock(saves), stored_lock) << "the variable does not lift a guardian's lock";
    EXPECT_TRUE(std::filesystem::exists(lock_file())) << "nothing but the file is changed in this mode";
    EXPECT_EQ(stored(), cloud::device_lock_json(stored_lock));
}

TEST_F(DeviceLocks, UnlockingWantsThePinAndKeepsTheLockWhenItCannotBeRemoved) {
    cloud::CloudState state = fresh();
    cloud::DeviceLock lock = cloud::new_device_lock("kid", "2468");
    lock.server = "https://lock.test";
    ASSERT_TRUE(cloud::save_device_lock(saves, lock));
    state.device_lock = lock;

    // One digit off the real PIN. The typed text is cleared after a wrong try as well, so each
    // later attempt has to fill it in again.
    std::string typed = "2469";
    cloud::unlock_device(state, saves, typed);
    EXPECT_EQ(state.status, "That isn't the PIN");
    EXPECT_TRUE(typed.empty());
    EXPECT_EQ(state.device_lock, lock);

    {
        ScopedEnv screenshot{"MORVIC_SCREENSHOT", "1"};
        // Screenshot mode keeps the lock in the file, and a folder with something in it at that
        // path can't be deleted like a file. The PIN is right, so the failed removal is what keeps
        // the device locked.
        std::filesystem::create_directories(lock_file() / "in-the-way");
        typed = " 2468 ";
        cloud::unlock_device(state, saves, typed);
        EXPECT_TRUE(state.status.starts_with("Couldn't unlock: ")) << state.status;
        EXPECT_EQ(state.device_lock, lock);
        // Clears the obstacle, so the last attempt, outside screenshot mode, can remove the lock.
        std::filesystem::remove_all(lock_file());
    }

    typed = " 2468 ";
    cloud::unlock_device(state, saves, typed);
    EXPECT_EQ(state.status, "Unlocked: anyone can sign in on this device again");
    EXPECT_FALSE(state.device_lock);
    EXPECT_TRUE(typed.empty());
    EXPECT_FALSE(stored());
}

TEST_F(DeviceLocks, TheLocksServerWinsAtStartAndABadOneIsRepaired) {
    // Three servers compete: cloud.json names file.test, the environment env.test and the lock
    // lock.test. The lock has to win over both.
    ASSERT_TRUE(base::write_file_creating_folders(saves / "cloud.json", R"({"server":"https://file.test"})"));
    ASSERT_TRUE(sys::secrets::set("device-lock", cloud::device_lock_json(stored_lock)));
    {
        ScopedEnv variable{"MORVIC_SERVER_URL", "https://env.test"};
        cloud::CloudState state = fresh();
        state.load_config(saves);
        EXPECT_EQ(state.server, "https://lock.test");
    }
    for (const char* bad : {"", "not a url"}) {
        SCOPED_TRACE(bad);
        cloud::DeviceLock broken = stored_lock;
        broken.server = bad;
        ASSERT_TRUE(sys::secrets::set("device-lock", cloud::device_lock_json(broken)));
        cloud::CloudState state = fresh();
        state.load_config(saves);
        // The environment variable ended with its block above, so the replacement for the lock's
        // unusable server is the one from cloud.json. It goes into the state, the lock in memory
        // and the stored lock.
        EXPECT_EQ(state.server, "https://file.test");
        ASSERT_TRUE(state.device_lock);
        EXPECT_EQ(state.device_lock->server, "https://file.test");
        EXPECT_EQ(cloud::parse_device_lock(stored().value_or(""))->server, "https://file.test") << "saved again";
    }
}

TEST_F(DeviceLocks, ARefreshKeepsOnlyThePendingLockOfTheSignedInChild) {
    cloud::CloudState state = on_server(api.url());
    // The account is "ada" while the pending lock is for "kid". The refresh drops the pending lock
    // instead of holding it until the child signs in later.
    state.account = protocol::Account{"a1", "ada"};
    state.pending_device_lock = cloud::new_device_lock("kid", "1234");
    state.apply_event(saves, cloud::CloudEvent::Refreshed{}, true);
    EXPECT_FALSE(state.pending_device_lock);
    EXPECT_FALSE(state.device_lock) << "another account signed in";
    EXPECT_FALSE(stored());

    state.account = protocol::Account{"k1", "kid"};
    state.pending_device_lock = cloud::new_device_lock("kid", "1234");
    state.apply_event(saves, cloud::CloudEvent::Refreshed{}, true);
    ASSERT_TRUE(state.device_lock);
    // The pending lock had no server; the refresh takes it from the state, so the device is bound
    // to the server the child signed in to.
    EXPECT_EQ(state.device_lock->server, api.url());
    EXPECT_EQ(cloud::parse_device_lock(stored().value_or("")).value_or(cloud::DeviceLock{}), *state.device_lock);
}
