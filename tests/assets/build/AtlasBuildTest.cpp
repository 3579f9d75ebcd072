// Sprite atlases from the content build: the packer's pages checked pixel by pixel against the
// source images (both decoded with stb), no overlaps and the padding kept, byte-identical
// repeats, the record written into the project, the refusals that name the file and leave
// everything as it was; then the built atlas read back at run time through AtlasMgr and the
// same sprite references as loose sprites, with the bundle counts going back to zero.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <nlohmann/json.hpp>

#include "assets/AtlasMgr.h"
#include "assets/build/AtlasPacker.h"
#include "assets/build/SpriteAtlasRecord.h"
#include "engine/bundle/SpriteReference.h"
#include "hotupdate/formats/UPKFolder.h"
#include "tests/assets/AssetsFixture.h"
#include "tests/assets/build/ContentFixture.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;
using content::ContentBuildError;

// An image whose every pixel differs from its neighbours' and from other images' (by seed).
engine::Texture Pattern(int width, int height, std::uint8_t seed) {
  // Rows run from y = 0 down, four bytes per pixel. Red and green step by 7 and 13 and wrap modulo
  // 256, and blue is the seed itself, so images with different seeds differ in every pixel. Alpha
  // stays within 128 to 227, so no pixel can pass for a zeroed, unfilled part of a page.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 13 + seed), seed,
                               static_cast<std::uint8_t>(128 + (x + y) % 100)});
  return engine::Texture(width, height, std::move(rgba));
}

// Encodes in memory: stb hands the PNG over in pieces, and each piece is appended to the string
// whose address travels as the context pointer.
std::string Png(const engine::Texture& image) {
  std::string bytes;
  // Captures nothing, because stb takes a plain C function pointer and only a captureless lambda
  // converts to one.
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  // stb returns 0 on failure. EXPECT is used since ASSERT returns without a value and cannot stand
  // in a function that returns a string. The last argument is the row stride in bytes, here with
  // no gap between rows.
  EXPECT_NE(stbi_write_png_to_func(append, &bytes, image.width(), image.height(), 4, image.pixels().data(),
                                   image.width() * 4),
            0);
  return bytes;
}

// n & (n - 1) clears the lowest set bit, so only a power of two leaves 0: 64 & 63 is 0, while 48 &
// 47 is 32. The n > 0 test is needed because 0 would pass the bit test as well.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// ------------------------------------------------------------------------------ the packer

struct PackCase {
  // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
  // must be unique within the suite.
  const char* name;
  // Width and height of each sprite, in input order.
  std::vector<std::pair<int, int>> sizes;
  // The upper limit for either side of a page; a page may come out smaller.
  int pageSize;
  int padding;
  // The exact number of pages the packer has to produce.
  std::size_t pages;
};

class AtlasPackerTest : public ::testing::TestWithParam<PackCase> {};

// Packs one generated image per listed size, then checks page shapes, compares every placed sprite
// with its source pixel by pixel, checks each pair on a shared page for distance, and finally
// packs the same input again to compare the encoded pages.
TEST_P(AtlasPackerTest, PagesHoldEverySpriteApartAndUnchanged) {
  const auto& param = GetParam();
  std::vector<engine::Texture> images;
  // Seeds go 1, 32, 63 and so on, so two sprites of equal size still differ, and a swap of their
  // placements fails the pixel comparison.
  for (std::size_t i = 0; i < param.sizes.size(); ++i)
    images.push_back(Pattern(param.sizes[i].first, param.sizes[i].second, static_cast<std::uint8_t>(i * 31 + 1)));
  // The inputs point into the images vector, so it has to be complete before this loop: a later
  // push_back could move the textures and leave the pointers dangling.
  std::vector<content::AtlasSpriteInput> inputs;
  for (std::size_t i = 0; i < images.size(); ++i) inputs.push_back({"sprite" + std::to_string(i), &images[i]});
  const content::AtlasLayout layout{param.pageSize, param.padding};
  const auto atlas = content::PackAtlas(inputs, layout);

  // Fatal, unlike the page size checks below, because a wrong page count makes the rest of the
  // comparison pointless.
  ASSERT_EQ(atlas.pages.size(), param.pages);
  for (const auto& page : atlas.pages) {
    EXPECT_TRUE(IsPowerOfTwo(page.width) && IsPowerOfTwo(page.height)) << page.width << "x" << page.height;
    EXPECT_LE(page.width, param.pageSize);
    EXPECT_LE(page.height, param.pageSize);
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    // Placements are read by input index: placement i belongs to inputs[i], whatever order the
    // packer worked in.
    const auto& place = atlas.placements[i];
    SCOPED_TRACE(inputs[i].label);
    // The size must match before the pixel loop runs, since place.width serves there as the row
    // stride of the source image as well.
    ASSERT_EQ(place.width, images[i].width());
    ASSERT_EQ(place.height, images[i].height());
    const auto& page = atlas.pages[static_cast<std::size_t>(place.page)];
    // Keeps the loop below inside the page's pixel data. Padding is not demanded at the page edge,
    // so a sprite may touch it.
    ASSERT_LE(place.x + place.width, page.width);
    ASSERT_LE(place.y + place.height, page.height);
    // The two buffers have different strides: the page's own width and the sprite's width. For a
    // sprite placed at (10, 5) on a page 64 wide, its pixel (1, 0) lies at byte (5 * 64 + 11) * 4
    // = 1324 of the page and at byte 4 of the image.
    for (int y = 0; y < place.height; ++y)
      for (int x = 0; x < place.width; ++x)
        ASSERT_EQ(std::memcmp(&page.rgba[((place.y + y) * page.width + place.x + x) * 4],
                              &images[i].pixels()[(y * place.width + x) * 4], 4),
                  0)
            << "pixel " << x << "," << y;
    // Starting at i + 1 visits each pair once; the distance test is symmetric, so the reverse pair
    // would add nothing.
    for (std::size_t j = i + 1; j < images.size(); ++j) {
      const auto& other = atlas.placements[j];
      if (other.page != place.page) continue;
      // Apart by at least the padding on one axis.
      const bool apart =
          place.x + place.width + param.padding <= other.x || other.x + other.width + param.padding <= place.x ||
          place.y + place.height + param.padding <= other.y || other.y + other.height + param.padding <= place.y;
      EXPECT_TRUE(apart) << inputs[j].label << " comes closer than " << param.padding;
    }
  }
  // Repeats the packing from the same inputs. Comparing encoded PNGs covers the page size and
  // pixels together, and shows the encoder to be repeatable too.
  const auto again = content::PackAtlas(inputs, layout);
  ASSERT_EQ(again.pages.size(), atlas.pages.size());
  for (std::size_t p = 0; p < atlas.pages.size(); ++p)
    EXPECT_EQ(content::EncodePng(again.pages[p]), content::EncodePng(atlas.pages[p]));
}

// The page counts follow from the sizes. In OverflowOpensPages two 40s need 40 + 1 + 40 = 81 > 64,
// so each opens a page, and the 20 fits beside one (40 + 1 + 20 = 61). In NoPadding four 8x8
// sprites fill 16x16 exactly. In WidePaddingLeavesOnePerPage 12 + 9 + 12 = 33 is one pixel over
// 32. A 64x64 sprite still fits a 64 page with padding 4, as padding counts only between sprites.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AtlasPackerTest,
    ::testing::Values(PackCase{"OneSpriteIsCutToItsPowerOfTwo", {{5, 3}}, 64, 2, 1},
                      PackCase{"AFullPageSprite", {{64, 64}}, 64, 4, 1},
                      PackCase{
                          "ManySizesOnOnePage", {{10, 20}, {16, 16}, {30, 5}, {3, 28}, {12, 12}, {1, 1}}, 64, 2, 1},
                      PackCase{"OverflowOpensPages", {{40, 40}, {40, 40}, {40, 40}, {20, 20}}, 64, 1, 3},
                      PackCase{"NoPadding", {{8, 8}, {8, 8}, {8, 8}, {8, 8}}, 16, 0, 1},
                      PackCase{"WidePaddingLeavesOnePerPage", {{12, 12}, {12, 12}, {12, 12}}, 32, 9, 3}),
    [](const ::testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

// One pixel too much on one side is enough: 65 is over 64 although the height of 10 would fit. The
// sprite that fits comes first, so the message has to pick out the right file by its label.
TEST(AtlasPacker, ASpriteLargerThanThePageIsRefusedByName) {
  const auto big = Pattern(65, 10, 1);
  const auto small = Pattern(4, 4, 2);
  try {
    content::PackAtlas(
        {{"Assets/AssetsBundleRes/Atlas/Small.png", &small}, {"Assets/AssetsBundleRes/Atlas/Big.png", &big}}, {64, 2});
    // Reached only when nothing was thrown; without it a packer that accepted the sprite would
    // pass the test silently.
    FAIL() << "packed";
  } catch (const ContentBuildError& e) {
    EXPECT_NE(std::string(e.what()).find("Atlas/Big.png: 65x10 is larger than an atlas page (64x64)"),
              std::string::npos)
        << e.what();
  }
}

struct MetaCase {
  const char* text;
  const char* error;  // nullptr: accepted
};

// Reads a side file with every setting changed, then one with none, then a row of broken ones that
// must each be refused with the file name and the reason.
TEST(SpriteMeta, SettingsAndRefusals) {
  // All values differ from the defaults checked below, so a setting that is parsed but dropped
  // shows up. The line starting with # has to be skipped.
  const auto meta = content::ParseSpriteMeta(
      "importer: sprite\n# nine-slice\npivot: 0 1\nborder: 4 3 2 1\npixelsPerUnit: 32\n", "Frame.png.meta");
  EXPECT_EQ(meta.pivot, (engine::Vector2{0, 1}));
  EXPECT_EQ(meta.border, (engine::Vector4{4, 3, 2, 1}));
  EXPECT_EQ(meta.pixelsPerUnit, 32);
  // Settings left out fall back to a centred pivot, no border and 100 pixels per unit.
  const auto defaults = content::ParseSpriteMeta("importer: sprite\n", "Frame.png.meta");
  EXPECT_EQ(defaults.pivot, (engine::Vector2{0.5f, 0.5f}));
  EXPECT_EQ(defaults.border, (engine::Vector4{}));
  EXPECT_EQ(defaults.pixelsPerUnit, 100);
  for (const MetaCase& c : {MetaCase{"pivot: 1\n", "line 1: pivot is two numbers"},
                            MetaCase{"\nborder: 1 2 3 -4\n", "line 2: border is four pixel counts"},
                            MetaCase{"pixelsPerUnit: 0\n", "pixelsPerUnit is one number above 0"},
                            MetaCase{"importer: texture\n", "importer \"texture\" is not known"},
                            MetaCase{"pivots: 0 0\n", "unknown setting \"pivots\""},
                            MetaCase{"border 1 1 1 1\n", "expected \"name: value\""}}) {
    SCOPED_TRACE(c.text);
    try {
      content::ParseSpriteMeta(c.text, "Frame.png.meta");
      FAIL() << "accepted";
    } catch (const ContentBuildError& e) {
      // The trailing space makes sure the file name is followed by the rest of the message and is
      // not merely its last word.
      EXPECT_NE(std::string(e.what()).find(std::string("Frame.png.meta ")), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// Covers the rules for names given twice: within one atlas the repeat is dropped, and across
// atlases the first one keeps the entry in the sprite map, while both atlas lists show the name.
TEST(SpriteAtlasRecord, AddSerializeAndText) {
  content::SpriteAtlasRecord record;
  record.Add("Lobby", {"Frame", "Badge", "Frame"});
  record.Add("Shop", {"Coin", "Badge"});
  // Adding to an atlas that already exists extends its list instead of replacing it.
  record.Add("Lobby", {"Star"});
  record.Serialized();
  // Badge maps to Lobby although Shop lists it as well. Star comes before Coin though it was added
  // later, so the sprite map follows the atlas lists rather than the order of the Add calls. The
  // text is compared whole, including its indentation and the final line break.
  EXPECT_EQ(record.Text(), R"({
  "SpriteAtlasDict": {
    "Frame": "Lobby",
    "Badge": "Lobby",
    "Star": "Lobby",
    "Coin": "Shop"
  },
  "AtlasSpriteDict": {
    "Lobby": [
      "Frame",
      "Badge",
      "Star"
    ],
    "Shop": [
      "Coin",
      "Badge"
    ]
  }
}
)");
  // Clear empties the sprite map only; both atlas lists are still there afterwards.
  record.Clear();
  EXPECT_TRUE(record.SpriteAtlasDict.empty());
  EXPECT_EQ(record.AtlasSpriteDict.size(), 2u);
}

// ------------------------------------------------------------------- the content build

const char* kLobby = "Assets/AssetsBundleRes/Atlas/Lobby";
const char* kShop = "Assets/AssetsBundleRes/Atlas/Shop";
// The build writes this file into the project tree, not into the output folder, so tests read it
// under sample.project().
const char* kRecord = "Assets/AssetsBundleRes/Config/SpriteAtlasRecord.txt";

// The sample project with an atlas rule over Atlas/ (each subfolder one atlas, 64-pixel pages,
// padding 2) and the images a test puts there.
class AtlasProject {
 public:
  // Edits the collection rules on disk before any build runs. The atlas rule is appended last, and
  // AnAtlasRuleNeedsAFolderBundle relies on that when it changes the last entry.
  AtlasProject() {
    const fs::path config = sample.project() / "Assets/GameCore/Config/AssetBundleCollectConfig.json";
    auto json = nlohmann::json::parse(ReadFile(config));
    json["collect"].push_back({{"folder", "Atlas"},
                               {"type", "PackTopDirectory"},
                               {"ext", "All"},
                               {"atlas", true},
                               {"atlasPageSize", 64},
                               {"atlasPadding", 2}});
    WriteFile(config, json.dump(2));
  }
  void Image(const std::string& folder, const std::string& name, const engine::Texture& image) const {
    sample.Write(folder + "/" + name, Png(image));
  }
  // The default set: three sprites in Lobby (Frame nine-sliced by its side file), one in Shop.
  void AddDefaultImages() const {
    // Later tests depend on these sizes: all three Lobby images must fit one 64-pixel page, Star's
    // width of 40 gives 0.4 units and Coin's 12 gives 0.12, and Frame's border fits inside it (6 +
    // 6 of 24 across, 4 + 4 of 16 down).
    Image(kLobby, "Frame.png", Pattern(24, 16, 10));
    sample.Write(std::string(kLobby) + "/Frame.png.meta", "importer: sprite\npivot: 0 0\nborder: 6 4 6 4\n");
    Image(kLobby, "Badge.png", Pattern(16, 16, 20));
    Image(kLobby, "Star.png", Pattern(40, 30, 30));
    Image(kShop, "Coin.png", Pattern(12, 12, 40));
  }
  // Turns the outcome into text so that callers can compare it: the refusal's message, or "built"
  // on success. Only ContentBuildError is caught; another exception fails the test. The output
  // goes to root()/out, the same folder the refusal tests fill beforehand.
  std::string BuildError() const {
    try {
      sample.Build(sample.root() / "out");
    } catch (const ContentBuildError& e) {
      return e.what();
    }
    return "built";
  }

  SampleCopy sample;
};

// Builds into two separate folders and compares the whole trees, then checks the record's contents
// and key order.
TEST(AtlasBuild, TheSameProjectTwiceGivesByteIdenticalPagesAndRecord) {
  AtlasProject project;
  project.AddDefaultImages();
  const auto report = project.sample.Build(project.sample.root() / "first");
  EXPECT_EQ(report.atlases, 2u);
  const std::string record = ReadFile(project.sample.project() / kRecord);
  // This build finds the record left by the first one in the project, so equal output also shows
  // that an existing record does not influence the result.
  project.sample.Build(project.sample.root() / "second");
  EXPECT_EQ(Tree(project.sample.root() / "first"), Tree(project.sample.root() / "second"));
  EXPECT_EQ(ReadFile(project.sample.project() / kRecord), record);
  // Sprites in byte order of their keys, named as the engine names them.
  EXPECT_EQ(nlohmann::ordered_json::parse(record).dump(),
            R"({"SpriteAtlasDict":{"Badge":"Lobby","Frame":"Lobby","Star":"Lobby","Coin":"Shop"},)"
            R"("AtlasSpriteDict":{"Lobby":["Badge","Frame","Star"],"Shop":["Coin"]}})");
}

// The build's own product lies in a folder that is itself collected. Even under a rule wide enough
// to take it, the record must stay out of the output and yet be rewritten.
TEST(AtlasBuild, TheRecordInTheProjectIsNeverCollectedBack) {
  AtlasProject project;
  project.AddDefaultImages();
  // A rule that would take every text file of Config/, where the record lives.
  const fs::path config = project.sample.project() / "Assets/GameCore/Config/AssetBundleCollectConfig.json";
  auto json = nlohmann::json::parse(ReadFile(config));
  for (auto& entry : json["collect"])
    if (entry["folder"] == "Config") entry["ext"] = "All";
  WriteFile(config, json.dump(2));
  // Puts a record in place before the build, so that there is a file to collect, and with contents
  // the build has to replace.
  project.sample.Write(kRecord, "{\"stale\": true}");
  project.sample.Build(project.sample.root() / "out");
  const auto records = nlohmann::json::parse(ReadFile(project.sample.root() / "out/AssetRecords.json"));
  // AtlasConfig.asset has to be present, which rules out that the record is missing merely because
  // the output is empty.
  EXPECT_FALSE(records.contains("SpriteAtlasRecord.txt"));
  EXPECT_TRUE(records.contains("AtlasConfig.asset"));
  // The stale text is gone: the file now lists the two atlases, Lobby and Shop.
  EXPECT_EQ(nlohmann::json::parse(ReadFile(project.sample.project() / kRecord))["AtlasSpriteDict"].size(), 2u);
}

struct RefusalCase {
  const char* name;
  // Folder and file joined by a slash give the path that the error message must contain.
  const char* folder;
  const char* file;
  const char* content;  // nullptr: a 70x8 image, larger than a page
  const char* error;
};

class AtlasRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A good build comes first, then one bad file is added and the build is repeated into the same
// folder. The refusal must leave both the earlier output and the record in the project as they
// were.
TEST_P(AtlasRefusalTest, NamesTheFileAndWritesNothing) {
  const auto& c = GetParam();
  AtlasProject project;
  project.AddDefaultImages();
  const fs::path out = project.sample.root() / "out";
  project.sample.Build(out);
  const auto before = Tree(out);
  const std::string recordBefore = ReadFile(project.sample.project() / kRecord);
  // The bad file is written over or next to the default images; for Star.png.meta it is a side
  // file to an image that is itself fine.
  if (c.content) project.sample.Write(std::string(c.folder) + "/" + c.file, c.content);
  else project.Image(c.folder, c.file, Pattern(70, 8, 50));
  // The previous record is kept only if nothing rewrote it: make it tell.
  project.sample.Write(kRecord, recordBefore + " ");
  const std::string error = project.BuildError();
  EXPECT_NE(error.find(std::string(c.folder) + "/" + c.file), std::string::npos) << error;
  EXPECT_NE(error.find(c.error), std::string::npos) << error;
  EXPECT_EQ(Tree(out), before);
  // A rewritten record would have lost the added space even if its entries were the same.
  EXPECT_EQ(ReadFile(project.sample.project() / kRecord), recordBefore + " ");
}

// Sprite names carry no extension and are unique across atlases, so Frame.tga in Shop clashes with
// Lobby's Frame.png; its contents are no image, so the clash has to be reported before decoding.
// The border case needs 30 + 20 = 50 pixels of Star's 40. Notes.txt is taken in because the atlas
// rule collects all extensions.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AtlasRefusalTest,
    ::testing::Values(RefusalCase{"LargerThanAPage", kShop, "Banner.png", nullptr, "is larger than an atlas page"},
                      RefusalCase{"DuplicateSpriteName", kShop, "Frame.tga", "not read",
                                  "the sprite name \"Frame\" is taken by"},
                      RefusalCase{"NotAnImage", kShop, "Notes.txt", "hello", "not an image"},
                      RefusalCase{"UndecodableImage", kLobby, "Broken.png", "not a png", "not a readable image"},
                      RefusalCase{"BorderWiderThanTheImage", kLobby, "Star.png.meta", "border: 30 0 20 0",
                                  "the border is wider or taller"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Changes the type of the atlas rule alone; the images are not needed, as the rule itself is
// refused.
TEST(AtlasBuild, AnAtlasRuleNeedsAFolderBundle) {
  AtlasProject project;
  const fs::path config = project.sample.project() / "Assets/GameCore/Config/AssetBundleCollectConfig.json";
  auto json = nlohmann::json::parse(ReadFile(config));
  // back() is the atlas rule that the AtlasProject constructor appended.
  json["collect"].back()["type"] = "PackAllFileWithExt";
  WriteFile(config, json.dump(2));
  EXPECT_NE(project.BuildError().find("folder \"Atlas\" is an atlas, which needs the type PackCurDirectory"),
            std::string::npos);
}

// A skeleton drawn from the Lobby atlas; each case spoils one element.
std::string Skeleton(const std::string& bones, const std::string& animations = "{}",
                     const std::string& region = "Frame", const std::string& atlas = "Lobby") {
  // bones and animations are inserted as raw JSON, while region and atlas land between quotes and
  // must be plain names. The one slot hangs on the bone "root", so the given bones have to include
  // it.
  return R"({"skeleton": {"name": "doll", "atlas": ")" + atlas + R"("}, "bones": )" + bones +
         R"(, "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
             "skins": {"default": {"body": {"body": {"path": ")" +
         region + R"(", "width": 10, "height": 10}}}},
             "animations": )" +
         animations + "}";
}

// Each case is a complete build with one skeleton file, expected either to succeed or to fail with
// exactly the given message.
TEST(AtlasBuild, SkeletonsAreCheckedAgainstTheirAtlas) {
  const char* file = "Assets/AssetsBundleRes/Data/Doll.skeleton";
  // The sound bone list, shared by the cases that break something else, so that each of those has
  // a single fault.
  const std::string bones = R"([{"name": "root"}, {"name": "arm", "parent": "root"}])";
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // empty: built
  };
  // In the cycle case root and arm name each other as parent, and the first bone in the list is
  // the one reported. Coin lies in Shop, so a skeleton tied to Lobby cannot draw it.
  const Case cases[] = {
      {"a sound skeleton", Skeleton(bones, R"({"idle": {"bones": {"arm": {"rotate": [{"angle": 5}]}}}})"), ""},
      {"missing parent", Skeleton(R"([{"name": "root"}, {"name": "arm", "parent": "shoulder"}])"),
       std::string(file) + ": bone \"arm\": parent \"shoulder\" is missing"},
      {"parent cycle", Skeleton(R"([{"name": "root", "parent": "arm"}, {"name": "arm", "parent": "root"}])"),
       std::string(file) + ": bone \"root\": its parents form a cycle"},
      {"unknown bone in an animation", Skeleton(bones, R"({"idle": {"bones": {"leg": {"rotate": [{"angle": 5}]}}}})"),
       std::string(file) + ": animation \"idle\", bone \"leg\": the bone is unknown"},
      {"unknown slot in an animation", Skeleton(bones, R"({"idle": {"slots": {"hat": {"attachment": [{}]}}}})"),
       std::string(file) + ": animation \"idle\", slot \"hat\": the slot is unknown"},
      {"region of another atlas", Skeleton(bones, "{}", "Coin"),
       std::string(file) + ": skin \"default\", slot \"body\", attachment \"body\": sprite \"Coin\" is in no atlas"},
      {"region of any atlas", Skeleton(bones, "{}", "Coin", ""), ""},
      {"unknown atlas", Skeleton(bones, "{}", "Frame", "Hall"),
       std::string(file) + ": skeleton: atlas \"Hall\" is not built"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh project for every case, so that one case's skeleton or output cannot affect the
    // next.
    AtlasProject project;
    project.AddDefaultImages();
    project.sample.Write(file, c.content);
    // Compares the whole message, where the image refusals above only search for a part of it.
    EXPECT_EQ(project.BuildError(), c.error.empty() ? "built" : c.error);
  }
}

// --------------------------------------------------------------------------- at run time

class BuiltAtlas : public AssetsFixture {
 protected:
  // Makes a real build the manager's data: build the project, unpack the package into data_, put
  // the two index files beside it, then run the start-up to its end. The order matters, since the
  // manager reads these files when it starts. A failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    AssetsFixture::SetUp();
    project_.AddDefaultImages();
    // A loose sprite's side file counts as much as an atlas sprite's.
    project_.sample.Write("Assets/AssetsBundleRes/Icons/Sword.png.meta",
                          "importer: sprite\npivot: 0 1\nborder: 1 0 1 0\n");
    const fs::path out = project_.sample.root() / "out";
    project_.sample.Build(out);
    UPKFolder::UnPackFolder((out / "assets.upk").string(), data_.string(), nullptr);
    for (const char* file : {"AssetRecords.json", "Windows"}) fs::copy_file(out / file, data_ / file);
    Run(AssetBundleManager::Instance().StartUp());
    ASSERT_TRUE(AssetBundleManager::Instance().IsReady());
  }
  void TearDown() override {
    // AtlasMgr keeps its state in statics, so it has to let go of its sprites while the base
    // fixture is still intact, and leave nothing for the next test.
    AtlasMgr::Reset();
    AssetsFixture::TearDown();
  }
  // The key must be one that the build recorded, extension included, since the record found is
  // dereferenced at once.
  std::string BundleOf(const std::string& key) { return AssetRecordMgr::GetAssetRecordInfoByAsset(key)->ABN; }
  // The source image as stb reads it.
  engine::Texture Source(const std::string& folder, const std::string& file) {
    const std::string bytes = ReadFile(project_.sample.project() / folder / file);
    return engine::DecodeImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  // Constructed with the fixture, before SetUp, and kept for the whole test because Source reads
  // the original images from it.
  AtlasProject project_;
};

// Follows each sprite from its key through bundle, page and rect back to the source image, and
// compares every pixel.
TEST_F(BuiltAtlas, EverySpriteShowsItsSourcePixelsFromItsPage) {
  struct Expected {
    const char* key;
    const char* folder;
    engine::Vector2 pivot;
    engine::Vector4 border;
  };
  // Only Frame has a side file; the others must show the default pivot and an empty border.
  for (const Expected& e :
       {Expected{"Frame.png", kLobby, {0, 0}, {6, 4, 6, 4}}, Expected{"Badge.png", kLobby, {0.5f, 0.5f}, {}},
        Expected{"Star.png", kLobby, {0.5f, 0.5f}, {}}, Expected{"Coin.png", kShop, {0.5f, 0.5f}, {}}}) {
    SCOPED_TRACE(e.key);
    auto sprite = AssetBundleManager::Instance().LoadAsset<engine::Sprite>(e.key);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->texture(), nullptr);
    const engine::Texture source = Source(e.folder, e.key);
    const auto& page = *sprite->texture();
    EXPECT_TRUE(IsPowerOfTwo(page.width()) && IsPowerOfTwo(page.height()));
    EXPECT_EQ(sprite->rect().width, source.width());
    EXPECT_EQ(sprite->rect().height, source.height());
    EXPECT_EQ(sprite->pivot(), e.pivot);
    EXPECT_EQ(sprite->border(), e.border);
    EXPECT_EQ(sprite->name(), engine::Asset::StripExtension(e.key));
    // Rect origin at the page's lower-left corner; pixel rows top first.
    const int left = static_cast<int>(sprite->rect().x);
    // Turns the bottom-up rect into a top-down row. On a page 64 high, a sprite 30 high with rect
    // y = 34 begins at row 64 - 34 - 30 = 0, the top of the page.
    const int top = page.height() - static_cast<int>(sprite->rect().y) - source.height();
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x)
        ASSERT_EQ(page.GetPixel(left + x, top + y), source.GetPixel(x, y)) << x << "," << y;
    // x is the left edge and w the upper edge, as fractions of the page: with y = 34, height 30
    // and a page 64 high, w is 64 / 64 = 1.
    const auto outer = sprite->outerUV();
    EXPECT_FLOAT_EQ(outer.x, sprite->rect().x / page.width());
    EXPECT_FLOAT_EQ(outer.w, (sprite->rect().y + sprite->rect().height) / page.height());
  }
  // Lobby's three share one page; Coin is in Shop's bundle.
  EXPECT_EQ(AssetBundleManager::Instance().LoadAsset<engine::Sprite>("Frame.png")->texture(),
            AssetBundleManager::Instance().LoadAsset<engine::Sprite>("Star.png")->texture());
  EXPECT_NE(BundleOf("Frame.png"), BundleOf("Coin.png"));
  // front() runs only when the expectation has failed, since gtest evaluates the streamed message
  // in the failing branch alone; on an empty list it is not called.
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(BuiltAtlas, ALooseSpriteTakesItsSideFileToo) {
  auto sword = AssetBundleManager::Instance().LoadAsset<engine::Sprite>("Sword.png");
  ASSERT_NE(sword, nullptr);
  // A loose sprite covers its whole image, so its rect starts at 0, 0 instead of at a place on a
  // page.
  EXPECT_EQ(sword->rect(), (engine::Rect{0, 0, 4, 2}));
  EXPECT_EQ(sword->pivot(), (engine::Vector2{0, 1}));
  EXPECT_EQ(sword->border(), (engine::Vector4{1, 0, 1, 0}));
}

// Follows the bundle counts through start, lookup, an outside reference, a second start and the
// reset.
TEST_F(BuiltAtlas, AtlasMgrFindsSpritesByNameAndGivesTheirCountsBack) {
  const std::string lobby = BundleOf("Frame.png");
  const std::string shop = BundleOf("Coin.png");
  AtlasMgr::Init();
  ASSERT_NE(AtlasMgr::config, nullptr);
  // Three sprites from Lobby and one from Shop, the source of the 3 and the 1 in the counts below.
  EXPECT_EQ(AtlasMgr::config->spriteList.size(), 4u);
  // One for the configuration's bundle, which depends on both, and one per sprite held.
  EXPECT_EQ(RefCount(lobby), 1 + 3);
  EXPECT_EQ(RefCount(shop), 1 + 1);
  // Lookup is by name without the extension. The pointer comes from the table, so holding it adds
  // nothing to the bundle's count, which is still 1 + 3 further down.
  auto frame = AtlasMgr::LoadSprite("Frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(engine::SpriteKey(frame), "Frame.png");
  EXPECT_EQ(frame->border(), (engine::Vector4{6, 4, 6, 4}));
  EXPECT_FLOAT_EQ(AtlasMgr::GetSpriteWidth("Star"), 0.4f);  // 40 pixels at 100 per unit
  // An unknown name is no hard failure: the width is 0, the sprite is null and the log names it.
  EXPECT_EQ(AtlasMgr::GetSpriteWidth("Nothing"), 0.0f);
  EXPECT_EQ(AtlasMgr::LoadSprite("Nothing"), nullptr);
  EXPECT_TRUE(Logged("Can not Load Sprite: Nothing"));

  // The same sprite as a template's reference by its record key.
  {
    // Resolves to the very same sprite object but takes a count of its own, which goes back when
    // the block ends.
    auto reference = engine::FieldCodec<std::shared_ptr<engine::Sprite>>::FromJson("Frame.png");
    EXPECT_EQ(reference.get(), frame.get());
    EXPECT_EQ(RefCount(lobby), 1 + 4);
  }
  EXPECT_EQ(RefCount(lobby), 1 + 3);
  // A second start leaves the counts as they were.
  AtlasMgr::Init();
  // Drops the test's own pointer first, so that the table is the only holder left before the
  // reset.
  frame.reset();
  EXPECT_EQ(RefCount(lobby), 1 + 3);
  const std::string configBundle = BundleOf("AtlasConfig.asset");
  EXPECT_EQ(RefCount(configBundle), 1);
  // Every sprite's count and the configuration's own go back; the dependency link stays while
  // the configuration's bundle is cached, as every dependency's does.
  AtlasMgr::Reset();
  EXPECT_EQ(RefCount(configBundle), 0);
  EXPECT_EQ(RefCount(lobby), 1);
  EXPECT_EQ(RefCount(shop), 1);
}

TEST_F(BuiltAtlas, AnImageWaitingForItsAtlasShowsTheSpriteWhenItArrives) {
  AtlasMgr::Init();
  auto* object = engine::SceneObject::Create("Panel");
  auto* image = object->AddComponent<engine::Image>();
  // What a template read without the bundle gives: the key without its pixels.
  image->sprite = std::make_shared<engine::Sprite>("Frame.png", nullptr, engine::Rect{}, engine::Vector2{});
  AtlasMgr::SetAtlasSprite(image, "Frame");
  ASSERT_NE(image->sprite, nullptr);
  // The placeholder had no texture, so this shows that it was replaced rather than left in place.
  EXPECT_NE(image->sprite->texture(), nullptr);
  EXPECT_EQ(image->sprite, AtlasMgr::LoadSprite("Frame"));
  auto shown = image->sprite;
  AtlasMgr::SetAtlasSprite(image, "Nothing");  // logged once; the image keeps what it shows
  EXPECT_EQ(image->sprite, shown);
  // Copied once, so that begin and end below belong to the same list.
  const auto errors = Errors();
  EXPECT_EQ(std::count_if(
                errors.begin(), errors.end(),
                [](const std::string& line) { return line.find("Can not Load Sprite: Nothing") != std::string::npos; }),
            1);
}

// Shows that a width is remembered from its first request, even when the sprite was not there yet
// and the answer was 0.
TEST_F(BuiltAtlas, TheAsynchronousStartFillsTheSameTableAndWidthsStayCached) {
  // Needs a cache without an entry for Star, and puts the 0 there that is seen again after the
  // start.
  EXPECT_EQ(AtlasMgr::GetSpriteWidth("Star"), 0.0f);  // asked before the table had it
  Run(AtlasMgr::InitAsync());
  ASSERT_NE(AtlasMgr::config, nullptr);
  EXPECT_NE(AtlasMgr::LoadSprite("Star"), nullptr);
  EXPECT_EQ(AtlasMgr::GetSpriteWidth("Star"), 0.0f) << "the cache outlives initialisation";
  // Coin was not asked for earlier, so its width is worked out now: 12 pixels at 100 per unit.
  EXPECT_FLOAT_EQ(AtlasMgr::GetSpriteWidth("Coin"), 0.12f);
  // Removing the entry is what makes the next request compute the width anew, 40 / 100.
  AtlasMgr::floatNmuWidth.erase("Star");
  EXPECT_FLOAT_EQ(AtlasMgr::GetSpriteWidth("Star"), 0.4f);
}

// A start that cannot find its configuration clears the config pointer and logs it, but sprites
// from the earlier start can still be looked up.
TEST_F(BuiltAtlas, WithoutAConfigurationTheTableIsKept) {
  AtlasMgr::Init();
  ASSERT_NE(AtlasMgr::LoadSprite("Coin"), nullptr);
  // Removes the record from the live dictionary, so the next Init cannot find the asset although
  // its bundle is still on disk.
  AssetRecordMgr::AssetRecordInfoDict()->erase("AtlasConfig.asset");
  AtlasMgr::Init();
  EXPECT_EQ(AtlasMgr::config, nullptr);
  EXPECT_TRUE(Logged("Atlas配置加载失败"));
  EXPECT_NE(AtlasMgr::LoadSprite("Coin"), nullptr);
}

}  // namespace
}  // namespace skiff::test
