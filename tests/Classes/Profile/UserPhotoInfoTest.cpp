// The album photo record: what a copy keeps, what a stored row gives, and that records are told
// apart by identity while screens find them by hash.
#include "Classes/Profile/UserPhotoInfo.h"

#include <algorithm>
#include <vector>

#include "Classes/Store/PhotoInfoTable.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/Classes/Chat/ChatStoreTest.h"

namespace {

// Sets every field and turns on all four flags, so the copy test can tell which fields a copy
// drops and which it keeps.
UserPhotoInfo loadingRecord() {
    UserPhotoInfo record;
    record.userJid = "13800000001@host";
    record.photoHash = "hash-1";
    record.photoPath = "/album/small.jpg";
    record.photoHDPath = "/album/full.jpg";
    record.photoFileSize = qint64(4096);
    record.photoIndex = 2;
    record.isAddObjectBtn = true;
    record.isNewPhoto = true;
    record.isLoading = true;
    record.isUploading = true;
    return record;
}

TEST(UserPhotoInfo, ACopyLeavesOutTheFileSizeAndTheLoadingState) {
    const UserPhotoInfo original = loadingRecord();
    const UserPhotoInfoPtr copy = original.copy();
    // An invalid size after copying means the size is left unset in the copy, not set to zero;
    // 4096 does not carry over.
    EXPECT_FALSE(copy->photoFileSize.isValid());
    EXPECT_FALSE(copy->isLoading);
    EXPECT_EQ(copy->userJid, original.userJid);
    EXPECT_EQ(copy->photoHash, original.photoHash);
    EXPECT_EQ(copy->photoPath, original.photoPath);
    EXPECT_EQ(copy->photoHDPath, original.photoHDPath);
    EXPECT_EQ(copy->photoIndex, original.photoIndex);
    EXPECT_TRUE(copy->isAddObjectBtn);
    EXPECT_TRUE(copy->isNewPhoto);
    EXPECT_TRUE(copy->isUploading);
}

TEST(UserPhotoInfo, RecordsWithOneHashAreDistinctAndTheFirstIsFoundByHash) {
    const auto first = std::make_shared<UserPhotoInfo>();
    const auto second = std::make_shared<UserPhotoInfo>();
    first->photoHash = second->photoHash = "same";
    const std::vector<UserPhotoInfoPtr> album{first, second};
    // The album holds shared pointers, so this compares identity: two records with the same hash
    // still count as different entries.
    EXPECT_NE(album[0], album[1]);
    // find_if stops at the first match in vector order, so a lookup by hash always gives the
    // earlier record and never the second.
    const auto found = std::find_if(album.begin(), album.end(), [](const UserPhotoInfoPtr& r) {
        return r->photoHash == "same";
    });
    EXPECT_EQ(*found, first);
}

class UserPhotoInfoRow : public ChatStoreTest {};

TEST_F(UserPhotoInfoRow, AStoredRowGivesItsFieldsAndNoFlags) {
    // The row is created through the test store's object context; the ASSERT stops the test if the
    // entity name cannot be inserted.
    const auto row = db().objectContext()->insertNewObject(PhotoInfoTable::EntityName);
    ASSERT_NE(row, nullptr);
    // The stored key for the large image is "photoPathHD", while the record's field is
    // photoHDPath.
    const QVariantMap values{{"userJid", "13800000001@host"},   {"photoHash", "hash-1"},
                             {"photoPath", "/album/small.jpg"}, {"photoPathHD", "/album/full.jpg"},
                             {"photoFileSize", qint64(4096)},   {"photoIndex", 3}};
    for (auto it = values.begin(); it != values.end(); ++it)
        row->setValue(it.key(), it.value());
    // The row holds no flag columns, so a record built from it starts with every flag false.
    const UserPhotoInfo record(PhotoRecord::of(*row));
    EXPECT_EQ(record.userJid, "13800000001@host");
    EXPECT_EQ(record.photoHash, "hash-1");
    EXPECT_EQ(record.photoPath, "/album/small.jpg");
    EXPECT_EQ(record.photoHDPath, "/album/full.jpg");
    // Size and index are read through toLongLong and toInt, which shows they are held as loosely
    // typed values rather than plain integers.
    EXPECT_EQ(record.photoFileSize.toLongLong(), 4096);
    EXPECT_EQ(record.photoIndex.toInt(), 3);
    EXPECT_FALSE(record.isAddObjectBtn || record.isNewPhoto || record.isLoading ||
                 record.isUploading);
}

}  // namespace
