// Pictures, voice clips, zip cards and album photos between real cores through the local
// service's file store, also across the service's restart in the middle of a transfer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "core/IUserinfoHandler.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "core/files/SpeexCodec.h"
#include "tests/core/files/ClipTestSupport.h"
#include "tests/support/LocalService.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;

namespace {

// Every account is created with this password in SetUp, and LogIn uses it again.
constexpr const char* kPassword = "files-secret";
// These kind codes are passed to SendFile and SendRoomFile, and ExpectArrived checks them against
// the kind the receiving core reports.
constexpr int kPicture = 1;
constexpr int kVoiceClip = 2;
constexpr int kZipCard = 5;

// Callbacks hand over C strings that may be null; a null becomes an empty string, so fields can be
// copied without checking each one.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// An offered file, copied out of the callback that reported it.
struct Offer {
    // The strings are owned here so that Info can later rebuild an OfflineFileInfo that points
    // into them.
    std::string from, hash, name, time;
    int kind = 0, size = 0, groupId = 0, groupCount = 0, groupIndex = 0;

    // The returned struct's char pointers point into this Offer's strings, so it is valid only
    // while this Offer lives unchanged and the vector holding it does not grow.
    OfflineFileInfo Info() const {
        return {from.c_str(), hash.c_str(), name.c_str(), time.c_str(), kind,
                size,         groupId,      groupCount,   groupIndex};
    }
};

// The fields mirror ReceivedFileInfo. ExpectArrived hashes downloadedPath against the sender's
// hash, but reads path as the usable file, which for a voice clip is the decoded WAV.
struct Received {
    std::string from, path, hash, downloadedPath;
    int kind = 0, duration = 0, os = 0;
};

// What one user's core reports of its file transfers.
class FileEvents : public RecordingMessageHandler {
  public:
    // Offers, received files and failures accumulate in callback order and are only cleared where
    // a test does so.
    std::vector<Offer> offers;
    std::vector<Received> received;
    std::vector<std::string> failures;
    // Each progress report overwrites the last one for its key, so only the latest counts are
    // kept.
    std::map<std::string, std::pair<int, int>> sent;  // path -> (sent, size), last report
    std::map<std::string, int> receivedBytes;         // hash -> received, last report

    // This is a linear search by hash over every offer reported so far.
    bool Offered(const std::string& hash) const {
        return std::any_of(offers.begin(), offers.end(),
                           [&](const Offer& offer) { return offer.hash == hash; });
    }
    // The pointer points into received and holds only until the next OnFileReceived appends to it.
    const Received* ReceivedFile(const std::string& hash) const {
        for (const Received& file : received) {
            if (file.hash == hash) {
                return &file;
            }
        }
        return nullptr;
    }
    // A path with no progress report counts as not uploaded. A last report of (30000, 30000) gives
    // true, and (15000, 30000) gives false.
    bool Uploaded(const std::string& path) const {
        const auto it = sent.find(path);
        return it != sent.end() && it->second.first == it->second.second;
    }

    // Each of the count entries is copied at once; a count of zero adds nothing.
    void OnFileOffers(const OfflineFileInfo* files, int count) override {
        for (int i = 0; i < count; ++i) {
            const OfflineFileInfo& file = files[i];
            offers.push_back({Text(file.from), Text(file.hash), Text(file.name), Text(file.time),
                              file.kind, file.size, file.groupId, file.groupCount,
                              file.groupIndex});
        }
    }
    // Every field is copied into owned strings so it can be checked after the callback returns.
    void OnFileReceived(const ReceivedFileInfo* file) override {
        received.push_back({Text(file->from), Text(file->path), Text(file->hash),
                            Text(file->downloadedPath), file->kind, file->durationSeconds,
                            file->os});
    }
    void OnFileSendProgress(const char* path, const char*, const char*, int sentBytes,
                            int size) override {
        sent[Text(path)] = {sentBytes, size};
    }
    void OnFileReceiveProgress(const char* hash, const char*, int receivedSoFar, int) override {
        receivedBytes[Text(hash)] = receivedSoFar;
    }
    // Failed receives and cancelled sends share one list as text, so a test can print the first
    // one when it expects none.
    void OnFileTransferFailed(const char* hash, const char* from) override {
        failures.push_back("receive failed " + Text(hash) + " " + Text(from));
    }
    // The cancelled send is identified only by its path; the other arguments are ignored.
    void OnFileTransferCancelled(const char* path, const char*, const char*) override {
        failures.push_back("send cancelled " + Text(path));
    }
};

// What one user's core reports of album photos.
class PhotoEvents : public IUserinfoHandler {
  public:
    // Events are kept in arrival order, and Has looks for an exact string match.
    std::vector<std::string> events;  // "downloaded <hash> <flag>", "deleted <hash> <flag>", ...
    std::map<std::string, std::string> paths;  // "<hash> <flag>" -> path of the picture

    bool Has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // These overrides are required by the interface; the tests here ignore user info and online
    // lists.
    void OnUserInfo(const UserInfoRecord*) override {}
    void OnUserInfoResult(int, const char*, int) override {}
    void OnRegisteredQueryResult(const char*, int) override {}
    void OnOnlineUsers(const UserInfoRecord*, int, int) override {}
    // The key joins hash and flag so that the flag 1 and flag 0 downloads of the same photo keep
    // separate paths; the album test expects flag 1 to give the thumbnail.
    void OnPhotoDownloaded(const char*, const char* hash, const char* path, int flag) override {
        const std::string key = Text(hash) + " " + std::to_string(flag);
        events.push_back("downloaded " + key);
        paths[key] = Text(path);
    }
    // Only the counts are recorded, as "uploaded sent/size"; the first argument is ignored.
    void OnPhotoUploadProgress(const char*, int sent, int size) override {
        events.push_back("uploaded " + std::to_string(sent) + "/" + std::to_string(size));
    }
    void OnPhotoTransferCancelled(const char*, const char* hash, int code) override {
        events.push_back("cancelled " + Text(hash) + " " + std::to_string(code));
    }
    void OnPhotoDownloadProgress(const char*, const char*, int, int) override {}
    void OnPhotoTransferFailed(const char* hash, const char*, int code) override {
        events.push_back("failed " + Text(hash) + " " + std::to_string(code));
    }
    void OnPhotoDeleteResult(const char* hash, int flag) override {
        events.push_back("deleted " + Text(hash) + " " + std::to_string(flag));
    }
};

// Room events, with the room files received.
class RoomFiles : public RecordingRoomHandler {
  public:
    // Room files are keyed by hash, so a second file with the same hash replaces the earlier path.
    std::map<std::string, std::string> received;  // hash -> path
    void OnRoomFileReceived(const ReceivedFileInfo* file) override {
        received[Text(file->hash)] = Text(file->path);
    }
    // The failure goes into the room handler's own event list, so tests waiting on room events can
    // see it.
    void OnRoomFileFailed(const char* path, const char* room) override {
        events.push_back("file failed " + Text(path) + " " + Text(room));
    }
};

// The same name, size and seed always give the same bytes. Distinct seeds give each test file
// different content and so a different hash. Each mt19937 output is cut to its low byte.
std::string RandomFile(const std::string& name, size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(random()); });
    const std::string path = cliptest::PathInTestFolder(name);
    cliptest::WriteFile(path, bytes);
    return path;
}

class FilesServiceTest : public testing::Test {
  protected:
    // The constructor wires all three handlers and sets the folders in its body, by which point
    // all members are built and before any login.
    struct User {
        User(std::string phoneNumber, const std::string& folderName)
            : phone(std::move(phoneNumber)), folder(cliptest::PathInTestFolder(folderName) + "/") {
            peer.client.SetMessageHandler(&files);
            peer.client.SetUserinfoHandler(&photos);
            peer.client.SetMUCRoomHandler(&rooms);
            rooms.acceptingFor = &peer.client;
            // A folder already left by an earlier run makes mkdir fail; the result is ignored, and
            // the folder is used as it is.
            mkdir(folder.c_str(), 0700);
            // File transfers and album photos share one per-user folder, which the constructor
            // gives a trailing slash.
            peer.client.SetFileFolder(folder.c_str());
            peer.client.SetUserInfoFolder(folder.c_str());
        }
        std::string phone;
        std::string folder;
        TestPeer peer;
        FileEvents files;
        PhotoEvents photos;
        RoomFiles rooms;
    };

    // Accounts for all four users are added in every test, including users that test never logs
    // in.
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        for (User* user : {&alice, &bob, &carol, &dave}) {
            ASSERT_TRUE(service.addAccount(user->phone, kPassword));
        }
    }

    void LogIn(User& user) {
        ASSERT_TRUE(user.peer.LogIn(service.jid(user.phone), kPassword)) << service.log();
    }

    std::string Jid(const User& user) const { return service.jid(user.phone); }

    // All four clients are pumped even if not logged in, with a 30 second default limit; every
    // caller asserts on the result.
    bool Pump(const std::function<bool()>& done, double seconds = 30) {
        const std::vector<IXmppClient*> all = {&alice.peer.client, &bob.peer.client,
                                               &carol.peer.client, &dave.peer.client};
        return PumpClientsUntil(all, all, done, seconds);
    }

    static std::string Sha1(IXmppClient& client, const std::string& path) {
        // The buffer holds 41 chars: a SHA-1 hex digest is 40 characters, plus the terminator. A
        // nonzero result from HashFile yields an empty string.
        char hash[41] = {};
        return client.HashFile(path.c_str(), hash, sizeof hash) == 0 ? hash : "";
    }

    // Downloads every offered file once (an offline peer hears of a file twice: the offer kept
    // for it and the offline list) and waits until each arrived or failed.
    void DownloadOffers(User& user) {
        // The set deduplicates by hash, and its size is the number of downloads to wait for.
        std::set<std::string> started;
        for (const Offer& offer : user.files.offers) {
            // insert().second is true only the first time a hash is seen, so a doubly offered file
            // is fetched once.
            if (started.insert(offer.hash).second) {
                const OfflineFileInfo info = offer.Info();
                ASSERT_EQ(user.peer.client.DownloadFile(&info, 0), 0) << offer.hash;
            }
        }
        ASSERT_TRUE(Pump([&] {
            // The wait counts everything in received and failures, including entries from before
            // this call.
            return user.files.received.size() + user.files.failures.size() >= started.size();
        })) << service.log();
        // gtest streams the message only when the check fails, so front() runs only on a non-empty
        // list.
        EXPECT_TRUE(user.files.failures.empty()) << user.files.failures.front();
    }

    // The three kinds of file a chat sends; their paths and hashes.
    struct Sent {
        std::string path, hash;
        int kind;
    };
    // The voice clip is encoded by Alice's own core from a 2 second, 8000 Hz mono WAV. Each file
    // is hashed before it is sent, so the hash is of the sender's bytes.
    std::vector<Sent> SendPictureClipAndCard() {
        const std::string wav = cliptest::PathInTestFolder("said.wav");
        cliptest::WriteFile(wav,
                            cliptest::WavBytes(cliptest::SpeechLikeSamples(8000, 1, 2.0), 8000, 1));
        char clip[512] = {};
        int duration = 0;
        // EncodeVoice writes the encoded clip's path into clip, which then becomes the voice
        // clip's path below.
        EXPECT_EQ(alice.peer.client.EncodeVoice(wav.c_str(), clip, sizeof clip, &duration), 0);
        // Hashes are filled in by the loop. The sizes 30000 and 6145 and the seeds 1 and 2 keep
        // the two random files distinct.
        std::vector<Sent> files = {{RandomFile("picture.jpg", 30000, 1), "", kPicture},
                                   {clip, "", kVoiceClip},
                                   {RandomFile("card.zip", 6145, 2), "", kZipCard}};
        for (Sent& file : files) {
            file.hash = Sha1(alice.peer.client, file.path);
            EXPECT_EQ(
                alice.peer.client.SendFile(Jid(bob).c_str(), file.path.c_str(), file.kind, nullptr),
                0)
                << file.path;
        }
        return files;
    }

    // Each file arrived whole; the voice clip as the WAV its own bytes decode to.
    void ExpectArrived(const std::vector<Sent>& files) {
        for (const Sent& file : files) {
            const Received* got = bob.files.ReceivedFile(file.hash);
            ASSERT_NE(got, nullptr) << file.path;
            // from only has to begin with Alice's JID, so any suffix the core adds is allowed.
            EXPECT_EQ(got->from.substr(0, Jid(alice).size()), Jid(alice));
            EXPECT_EQ(got->kind, file.kind);
            // downloadedPath must hold exactly the bytes the sender hashed.
            EXPECT_EQ(Sha1(bob.peer.client, got->downloadedPath), file.hash) << file.path;
            if (file.kind == kVoiceClip) {
                const std::string decoded = cliptest::PathInTestFolder("decoded.wav");
                int rate = 0, channels = 0, bits = 0, seconds = 0;
                // The sender's clip is decoded locally, and the receiver's path must match that
                // WAV byte for byte; here the decoder must return 1.
                ASSERT_EQ(DecodeSpeexFileToWav(file.path.c_str(), decoded.c_str(), &rate, &channels,
                                               &bits, &seconds, 60),
                          1);
                EXPECT_EQ(cliptest::ReadFile(got->path), cliptest::ReadFile(decoded));
            } else {
                EXPECT_EQ(cliptest::ReadFile(got->path), cliptest::ReadFile(file.path));
            }
        }
    }

    // The service is declared first, so it is built before the users' cores and destroyed after
    // them.
    LocalService service;
    User alice{"13800000001", "alice"};
    User bob{"13800000002", "bob"};
    User carol{"13800000003", "carol"};
    User dave{"13800000004", "dave"};
};

TEST_F(FilesServiceTest, PictureVoiceClipAndZipCardReachAnOnlinePeer) {
    LogIn(alice);
    LogIn(bob);
    const std::vector<Sent> files = SendPictureClipAndCard();
    // The test waits for at least one offer per sent file before downloading.
    ASSERT_TRUE(Pump([&] { return bob.files.offers.size() >= files.size(); })) << service.log();
    DownloadOffers(bob);
    ExpectArrived(files);
}

TEST_F(FilesServiceTest, FilesForAnOfflinePeerComeFromTheOfflineListAtItsNextLogin) {
    LogIn(alice);
    const std::vector<Sent> files = SendPictureClipAndCard();
    // Bob logs in only once every file's last progress report shows all its bytes sent.
    ASSERT_TRUE(Pump([&] {
        return std::all_of(files.begin(), files.end(),
                           [&](const Sent& file) { return alice.files.Uploaded(file.path); });
    })) << service.log();

    LogIn(bob);
    // Bob asks for the offline list explicitly after logging in.
    ASSERT_EQ(bob.peer.client.QueryOfflineFiles(), 0);
    ASSERT_TRUE(Pump([&] {
        return std::all_of(files.begin(), files.end(),
                           [&](const Sent& file) { return bob.files.Offered(file.hash); });
    })) << service.log();
    DownloadOffers(bob);
    ExpectArrived(files);

    // Each file is confirmed so the next query of the offline list should return nothing.
    for (const Sent& file : files) {
        ASSERT_EQ(bob.peer.client.ConfirmOfflineFile(Jid(alice).c_str(), file.hash.c_str()), 0);
    }
    // The list is cleared so that any offer arriving after this point shows up as a failure of the
    // check below.
    bob.files.offers.clear();
    ASSERT_EQ(bob.peer.client.QueryOfflineFiles(), 0);
    // The list comes back empty, which the core does not report: a text sent after the query
    // arrives after its answer.
    ASSERT_EQ(bob.peer.client.SendChatText(Jid(alice).c_str(), "all here"), 0);
    ASSERT_TRUE(Pump([&] { return bob.files.Has("acked " + Jid(alice) + " all here"); }));
    EXPECT_TRUE(bob.files.offers.empty());
}

TEST_F(FilesServiceTest, RoomPictureReachesEveryMember) {
    for (User* user : {&alice, &bob, &carol, &dave}) {
        LogIn(*user);
    }
    // CreateRoom writes the room's name into this buffer, and it is then used for invites and the
    // room file.
    char room[32] = {};
    ASSERT_EQ(alice.peer.client.CreateRoom(room, sizeof room), 0);
    ASSERT_TRUE(Pump([&] { return alice.rooms.Has(std::string("created ") + room); }));
    for (User* member : {&bob, &carol, &dave}) {
        // Each invite is awaited before the next one, by its status event carrying the member's
        // phone.
        ASSERT_EQ(alice.peer.client.InviteToRoom(room, Jid(*member).c_str()), 0);
        ASSERT_TRUE(Pump([&] {
            return alice.rooms.Has(std::string("status ") + room + " " + member->phone + " 0");
        })) << service.log();
    }
    const std::string picture = RandomFile("room.jpg", 9000, 6);
    const std::string hash = Sha1(alice.peer.client, picture);
    ASSERT_EQ(alice.peer.client.SendRoomFile(room, picture.c_str(), kPicture, nullptr), 0);
    ASSERT_TRUE(Pump([&] {
        // The wait ends only when all three members have the file under its hash.
        return bob.rooms.received.count(hash) && carol.rooms.received.count(hash) &&
               dave.rooms.received.count(hash);
    })) << service.log();
    for (User* member : {&bob, &carol, &dave}) {
        EXPECT_EQ(cliptest::ReadFile(member->rooms.received[hash]), cliptest::ReadFile(picture))
            << member->phone;
    }
    EXPECT_TRUE(alice.rooms.received.empty()) << "the sender's own file is not fetched again";
}

// Writes one of the service's state files while it is stopped, then starts it again.
void WriteState(LocalService& service, const std::string& name, const std::string& json) {
    service.stop();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // restart.
    std::ofstream(service.stateFolder() + "/" + name) << json;
    ASSERT_TRUE(service.restart()) << service.log();
}

TEST_F(FilesServiceTest, AlbumPhotoIsAddedFetchedInlineAndFullThenDeleted) {
    // Bob receives Alice's presence, so he may see her album.
    WriteState(service, "rosters.json",
               "{\"" + Jid(alice) + "\": {\"" + Jid(bob) + "\": {\"subscription\": \"from\"}}}");
    LogIn(alice);
    LogIn(bob);
    const std::string picture = RandomFile("photo.jpg", 10000, 3);
    const std::string thumbnail = RandomFile("thumbnail.jpg", 700, 4);
    // UploadPhoto writes the photo's hash here, 40 hex characters plus the terminator.
    char hash[41] = {};
    ASSERT_EQ(alice.peer.client.UploadPhoto(picture.c_str(), thumbnail.c_str(), hash, sizeof hash),
              0);
    const std::string photo = hash;
    // The service keeps the photo under photos/<phone>/<hash>.jpg in its state folder, and the
    // test expects that file to hold the thumbnail.
    const std::string kept =
        service.stateFolder() + "/photos/" + alice.phone + "/" + photo + ".jpg";
    ASSERT_TRUE(Pump([&] { return cliptest::FileExists(kept); })) << service.log();
    EXPECT_EQ(cliptest::ReadFile(kept), cliptest::ReadFile(thumbnail));

    // The flag 1 request must yield the thumbnail. The later request passes 10000, the picture's
    // size in bytes, with flag 0 and must yield the full picture.
    ASSERT_EQ(bob.peer.client.DownloadPhoto(Jid(alice).c_str(), photo.c_str(), 0, 1), 0);
    ASSERT_TRUE(Pump([&] { return bob.photos.Has("downloaded " + photo + " 1"); }));
    EXPECT_EQ(cliptest::ReadFile(bob.photos.paths[photo + " 1"]), cliptest::ReadFile(thumbnail));
    ASSERT_EQ(bob.peer.client.DownloadPhoto(Jid(alice).c_str(), photo.c_str(), 10000, 0), 0);
    ASSERT_TRUE(Pump([&] { return bob.photos.Has("downloaded " + photo + " 0"); }))
        << service.log();
    EXPECT_EQ(cliptest::ReadFile(bob.photos.paths[photo + " 0"]), cliptest::ReadFile(picture));

    // Deleting must report flag 0 and remove the service's kept copy.
    ASSERT_EQ(alice.peer.client.DeletePhoto(photo.c_str()), 0);
    ASSERT_TRUE(Pump([&] { return alice.photos.Has("deleted " + photo + " 0"); }));
    EXPECT_FALSE(cliptest::FileExists(kept));
}

// A transfer that the service's restart cut off goes on after the next login and ends with
// the file whole; nothing is reported done with part of it.
TEST_F(FilesServiceTest, FiveMegabytesGoUpAndDownAcrossServiceRestarts) {
    // 5 MiB is 5242880 bytes, so half is 2621440.
    constexpr int kSize = 5 * 1024 * 1024;
    LogIn(alice);
    LogIn(bob);
    const std::string path = RandomFile("large.zip", kSize, 5);
    const std::string hash = Sha1(alice.peer.client, path);
    ASSERT_EQ(alice.peer.client.SendFile(Jid(bob).c_str(), path.c_str(), kZipCard, nullptr), 0);
    // The service is restarted only once Alice's last report shows at least half the bytes sent,
    // with up to 120 seconds allowed.
    ASSERT_TRUE(Pump([&] { return alice.files.sent[path].first >= kSize / 2; }, 120))
        << service.log();
    ASSERT_TRUE(service.restart()) << service.log();
    LogIn(alice);
    LogIn(bob);
    // The wait ends on either Bob's offer or any failure on Alice's side, whichever comes first,
    // within 240 seconds.
    ASSERT_TRUE(Pump([&] { return bob.files.Offered(hash) || !alice.files.failures.empty(); }, 240))
        << service.log();
    ASSERT_TRUE(alice.files.failures.empty()) << alice.files.failures.front();

    // The most recent offer is taken, since this transfer may have been offered more than once.
    const OfflineFileInfo info = bob.files.offers.back().Info();
    ASSERT_EQ(bob.peer.client.DownloadFile(&info, 0), 0);
    // operator[] reads 0 until a first receive report for the hash arrives.
    ASSERT_TRUE(Pump([&] { return bob.files.receivedBytes[hash] >= kSize / 2; }, 120))
        << service.log();
    // This time only Bob logs in again, so his download must resume on its own after the restart.
    ASSERT_TRUE(service.restart()) << service.log();
    LogIn(bob);
    ASSERT_TRUE(
        Pump([&] { return !bob.files.received.empty() || !bob.files.failures.empty(); }, 240))
        << service.log();
    ASSERT_TRUE(bob.files.failures.empty()) << bob.files.failures.front();
    // The file reported done must hash to the sender's original, so a partial file fails here.
    EXPECT_EQ(Sha1(bob.peer.client, bob.files.received.front().downloadedPath), hash);
}

}  // namespace
