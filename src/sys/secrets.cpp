#include "sys/secrets.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "sys/log.h"
#include "sys/private_folder.h"
#include "sys/process.h"
#include "sys/rename.h"

namespace sys::secrets {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStoreFile = "secrets.dpapi";
constexpr const char* kKeyFile = "secrets.key";

// Sealed bytes: the format tag, a fresh 96-bit nonce, the ciphertext, the 128-bit GCM tag.
constexpr std::string_view kMagic = "MVS1";
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

struct Store {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> map;  // byte-wise key order
    bool loaded = false;
    // The file was there but could not be read back: it goes aside before the first write.
    bool unreadable = false;
};

// Never destroyed: a detached thread may still reach the store while the program exits.
Store& store = *new Store;

std::string system_error(int number) { return std::strerror(number); }

// A key that others may read is no secret: it is made the owner's alone before any use.
base::Status keep_private(const fs::path& key_path) {
    std::error_code ec;
    const fs::perms perms = fs::status(key_path, ec).permissions();
    if (ec || (perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none) return {};
    fs::permissions(key_path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec)
        return base::fail(fmt::format("couldn't read the secrets key: {} is open to other users and couldn't be made private: {}",
                                      base::path_to_utf8(key_path), ec.message()));
    return {};
}

// Reads the per-user key; with `create`, makes one first when there is none. The key file is
// published with link(), which fails when another process got there first, so two processes
// never end up with different keys.
base::Result<std::string> read_key(const fs::path& folder, bool create) {
    const fs::path key_path = folder / kKeyFile;
    std::error_code ec;
    const bool missing = !fs::exists(key_path, ec) && !ec;
    if (missing && create) {
        std::string key(kKeyBytes, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
            return base::fail("couldn't make the secrets key: no random source");
        const fs::path temp = folder / fmt::format("{}.{}.tmp", kKeyFile, ::getpid());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return base::fail(fmt::format("couldn't make the secrets key: {}", system_error(errno)));
        const bool written = ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
        const int write_error = errno;
        ::close(fd);
        if (!written) {
            ::unlink(temp.c_str());
            return base::fail(fmt::format("couldn't make the secrets key: {}", system_error(write_error)));
        }
        const int linked = ::link(temp.c_str(), key_path.c_str());
        const int link_error = errno;
        ::unlink(temp.c_str());
        if (linked != 0 && link_error != EEXIST)
            return base::fail(fmt::format("couldn't make the secrets key: {}", system_error(link_error)));
    }
    TRY_VOID(keep_private(key_path));
    auto existing = base::read_file(key_path);
    if (!existing) return base::fail(fmt::format("couldn't read the secrets key: {}", existing.error()));
    if (existing->size() != kKeyBytes) return base::fail("couldn't read the secrets key: it is damaged");
    return std::move(*existing);
}

base::Result<fs::path> store_folder() {
    auto path = file_path();
    if (!path) return base::fail("no private storage directory available");
    return path->parent_path();
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// "{...}" with the entries in key order, no white space, strings escaped as JSON requires.
std::string compact_json(const std::map<std::string, std::string, std::less<>>& map) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A JSON object whose members are all strings, or nothing.
std::optional<std::map<std::string, std::string, std::less<>>> parse_map(std::string_view text) {
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    std::map<std::string, std::string, std::less<>> map;
    for (const auto& [key, value] : parsed.items()) {
        if (!value.is_string()) return std::nullopt;
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

// Load -> once per process; every failure leaves the map empty and still counts as loaded.
void load_locked() {
    if (store.loaded) return;
    store.loaded = true;
    const auto path = file_path();
    if (!path) return;
    auto bytes = base::read_file(*path);
    if (!bytes) {
        std::error_code ec;
        store.unreadable = fs::exists(*path, ec) || (ec && ec != std::errc::no_such_file_or_directory);
        return;
    }
    auto opened = unprotect(*bytes);
    auto map = opened ? parse_map(*opened) : std::nullopt;
    if (!map) {
        store.unreadable = true;
        return;
    }
    store.map = std::move(*map);
}

// Moves an unreadable store out of the way of the first write, so its entries stay on disk
// for whoever can still open them: beside any kept before it (".unreadable", then
// ".unreadable.1", ".unreadable.2", ...), never over one.
base::Status set_aside_unreadable(const fs::path& path) {
    if (!store.unreadable) return {};
    if (base::Result<fs::path> aside = sys::set_aside(path))
        sys::log_info(fmt::format("The secret store could not be read; it was kept as {}", base::path_to_utf8(*aside)));
    else if (aside.error() != std::strerror(ENOENT))
        return base::fail(fmt::format("couldn't save secrets: {}", aside.error()));
    store.unreadable = false;
    return {};
}

// Writes `bytes` to `temp`, readable by the owner only, replacing any earlier file.
base::Status write_private(const fs::path& temp, std::string_view bytes) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return base::fail(fmt::format("couldn't write secrets: {}", system_error(errno)));
    // An earlier temporary file may have had a wider mode.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) return base::fail(fmt::format("couldn't write secrets: {}", system_error(ok ? errno : write_error)));
    return {};
}

// The folder and any missing parents; the folder itself only its owner may enter.
base::Status make_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return {};
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return base::fail(fmt::format("couldn't create secrets folder: {}", system_error(errno)));
    if (!fs::is_directory(folder, ec))
        return base::fail(fmt::format("couldn't create secrets folder: {}", system_error(ENOTDIR)));
    return {};
}

// The whole write sequence of a changed map, under the store lock.
base::Status write_locked(const std::map<std::string, std::string, std::less<>>& snapshot) {
    const auto path = file_path();
    if (!path) return base::fail("no private storage directory available");
    TRY_VOID(set_aside_unreadable(*path));
    std::error_code ec;
    if (snapshot.empty()) {
        fs::remove(*path, ec);
        return {};
    }
    TRY_VOID(make_folder(path->parent_path()));
    const std::string json = compact_json(snapshot);
    const std::string sealed = TRY(protect(json));
    fs::path temp = *path;
    temp.replace_extension("tmp");
    TRY_VOID(write_private(temp, sealed));
    fs::rename(temp, *path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(*path, ignored);
        ec.clear();
        fs::rename(temp, *path, ec);
        if (ec) return base::fail(fmt::format("couldn't save secrets: {}", ec.message()));
    }
    return {};
}

}  // namespace

std::optional<fs::path> file_path() {
    auto folder = product_data_folder([](const char* name) { return environment_variable(name); });
    if (!folder) return std::nullopt;
    return *folder / kStoreFile;
}

std::optional<std::string> get(std::string_view key) {
    std::lock_guard lock(store.lock);
    load_locked();
    const auto it = store.map.find(key);
    if (it == store.map.end()) return std::nullopt;
    return it->second;
}

base::Status set(std::string_view key, std::string_view value) {
    std::lock_guard lock(store.lock);
    load_locked();
    const auto it = store.map.find(key);
    if (!value.empty()) {
        if (it != store.map.end() && it->second == value) return {};
        store.map.insert_or_assign(std::string(key), std::string(value));
    } else {
        if (it == store.map.end()) return {};
        store.map.erase(it);
    }
    return write_locked(store.map);
}

// protect -> magic, nonce, AES-256-GCM ciphertext (the magic as associated data), tag.
base::Result<std::string> protect(std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return base::fail("secret store too large");
    const fs::path folder = TRY(store_folder());
    TRY_VOID(make_folder(folder));
    const std::string key = TRY(read_key(folder, true));
    std::string out(kMagic.size() + kNonceBytes + bytes.size() + kTagBytes, '\0');
    std::memcpy(out.data(), kMagic.data(), kMagic.size());
    unsigned char* nonce = bytes_of(out) + kMagic.size();
    if (RAND_bytes(nonce, int(kNonceBytes)) != 1) return base::fail("secret store encryption failed");
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    unsigned char* cipher = nonce + kNonceBytes;
    const bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) == 1 &&
                    EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes_of(key), nonce) == 1 &&
                    EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(kMagic), int(kMagic.size())) == 1 &&
                    EVP_EncryptUpdate(context.get(), cipher, &length, bytes_of(bytes), int(bytes.size())) == 1 &&
                    EVP_EncryptFinal_ex(context.get(), cipher + length, &length) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), cipher + bytes.size()) == 1;
    if (!ok) return base::fail("secret store encryption failed");
    return out;
}

base::Result<std::string> unprotect(std::string_view bytes) {
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return base::fail("secret store too large");
    if (bytes.size() < kMagic.size() + kNonceBytes + kTagBytes || !bytes.starts_with(kMagic))
        return base::fail("secret store decryption failed");
    const fs::path folder = TRY(store_folder());
    const std::string key = TRY(read_key(folder, false));
    const unsigned char* nonce = bytes_of(bytes) + kMagic.size();
    const unsigned char* cipher = nonce + kNonceBytes;
    const size_t cipher_size = bytes.size() - kMagic.size() - kNonceBytes - kTagBytes;
    std::string tag(bytes.substr(bytes.size() - kTagBytes));
    std::string out(cipher_size, '\0');
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    const bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) == 1 &&
                    EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes_of(key), nonce) == 1 &&
                    EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(kMagic), int(kMagic.size())) == 1 &&
                    EVP_DecryptUpdate(context.get(), bytes_of(out), &length, cipher, int(cipher_size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(context.get(), bytes_of(out) + length, &length) == 1;
    if (!ok) return base::fail("secret store decryption failed");
    return out;
}

void reset() {
    std::lock_guard lock(store.lock);
    store.map.clear();
    store.loaded = false;
    store.unreadable = false;
}

}  // namespace sys::secrets
