// Bundle files: what the writer stores the reader gives back for every asset kind, reads are lazy
// and checked, and damaged files are refused with a reason instead of being read out of bounds.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "tests/engine/bundle/BundleFixtures.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Support.h"

namespace skiff::test {
using namespace skiff::engine;
namespace {

// Builds bundles with BundleWriter, opens them with AssetBundle and compares what is loaded with
// what was put in. Further tests change chosen bytes of a built bundle or store unusable payloads,
// and expect a BundleError whose text names the reason. The failures fall into two stages: header
// and table are checked on opening, an entry's content only when it is loaded. To reach the checks
// on single table fields, an edit must be followed by ResealTable, or the table checksum fails
// first.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One bundle with every kind of asset.
BundleWriter EveryKind() {
  BundleWriter writer;
  writer.AddText("Level.csv", "a,b\n1,2\n");
  // The length is given explicitly because the data starts with a zero byte, which would end an
  // ordinary C string at once.
  writer.AddText("Raw.bytes", std::string("\0\1\2\3", 4), BundleCompression::None);
  // Add returns the entry's index, which the two sprites below pass as their parent to become
  // sub-assets of this texture.
  const auto icons = writer.Add("Icons.tga", AssetType::Texture, MakeTga(8, 4, 0x11223344u));
  // The sprites split the 8 by 4 sheet into two halves of 4 by 4. Only Left has a border and only
  // Right has its pivot at (0, 1), so mixing them up would be noticed.
  writer.AddJson("Left", AssetType::Sprite, Sprite::Payload({0, 0, 4, 4}, {0.5f, 0.5f}, {1, 1, 1, 1}), icons);
  writer.AddJson("Right", AssetType::Sprite, Sprite::Payload({4, 0, 4, 4}, {0, 1}), icons);
  writer.Add("Click.wav", AssetType::AudioClip, MakeWav(2, 22050, 16, 11025));
  writer.AddJson("Hero.prefab", AssetType::SceneObjectTemplate,
                 {{"name", "Hero"}, {"active", true}, {"components", nlohmann::json::array()}});
  writer.AddJson("Config.asset", AssetType::DataAsset, DataAsset::Payload("GameConfig", {{"GameVersion", "1.0.0.1"}}));
  writer.AddJson("Glow.mat", AssetType::Material, Material::Payload("UI/Default", {{"_Color", {1, 0, 0, 1}}}));
  return writer;
}

TEST(BundleFile, EveryAssetKindRoundTrips) {
  auto bundle = AssetBundle::OpenFromMemory(EveryKind().Build(), "every");
  ASSERT_TRUE(bundle);
  // Sub-assets count as well: the two sprites are among the nine names.
  EXPECT_EQ(bundle->GetAllAssetNames().size(), 9u);

  auto text = bundle->LoadAsset<TextAsset>("Level.csv");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "a,b\n1,2\n");
  // Loading uses the entry's full name, while the asset's own name drops the extension.
  EXPECT_EQ(text->name(), "Level");
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Raw.bytes")->bytes(), (std::vector<std::uint8_t>{0, 1, 2, 3}));

  auto texture = bundle->LoadAsset<TextureAsset>("Icons.tga");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->texture()->width(), 8);
  EXPECT_EQ(texture->texture()->height(), 4);
  EXPECT_EQ(texture->texture()->GetPixel(3, 2), 0x11223344u);
  EXPECT_EQ(texture->texture()->name(), "Icons");

  // A sprite asked for under its texture's name is its first sub-asset.
  auto first = bundle->LoadAsset<Sprite>("Icons.tga");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name(), "Left");
  // The sprite refers to the texture object loaded above, not to a second decoded copy.
  EXPECT_EQ(first->texture(), texture->texture());
  EXPECT_EQ(first->border().x, 1.0f);
  auto sprites = bundle->LoadAssetWithSubAssets<Sprite>("Icons.tga");
  // Sub-assets come in the order in which they were added, so index 1 below is Right.
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[1]->rect().x, 4.0f);
  EXPECT_EQ(sprites[1]->pivot().y, 1.0f);

  auto clip = bundle->LoadAsset<AudioClip>("Click.wav");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->samples(), 11025u);
  // 11025 frames at 22050 per second last 0.5 s.
  EXPECT_FLOAT_EQ(clip->length(), 0.5f);

  auto hero = bundle->LoadAsset<SceneObjectTemplate>("Hero.prefab");
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->tree()["name"], "Hero");

  auto config = bundle->LoadAsset<DataAsset>("Config.asset");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->typeName(), "GameConfig");
  EXPECT_EQ(config->data()["GameVersion"], "1.0.0.1");

  auto glow = bundle->LoadAsset<Material>("Glow.mat");
  ASSERT_TRUE(glow);
  EXPECT_EQ(glow->shader(), "UI/Default");
  EXPECT_EQ(glow->properties()["_Color"][0], 1);

  // Wrong kind or unknown name: nothing.
  EXPECT_FALSE(bundle->LoadAsset<AudioClip>("Level.csv"));
  EXPECT_FALSE(bundle->LoadAsset("Nope.png"));
  // The same asset twice is the same object.
  EXPECT_EQ(bundle->LoadAsset("Level.csv"), bundle->LoadAsset("Level.csv"));
}

// Both bundles are built from scratch, so nothing that varies between two builds, such as the time
// or a memory address, may reach the output.
TEST(BundleFile, SameInputsGiveTheSameBytes) { EXPECT_EQ(EveryKind().Build(), EveryKind().Build()); }

TEST(BundleFile, ManifestListsBundlesWithDependenciesAndHashes) {
  AssetBundleManifest manifest;
  // The bundle ui_1.u names fonts_3.u directly and reaches it again through common_2.u, which sets
  // up the duplicate checked below.
  manifest.SetBundle("ui_1.u", {"common_2.u", "fonts_3.u"}, "aa");
  manifest.SetBundle("common_2.u", {"fonts_3.u"}, "bb");
  manifest.SetBundle("fonts_3.u", {}, "cc");
  BundleWriter writer;
  writer.AddJson(std::string(AssetBundleManifest::kAssetName), AssetType::Manifest, manifest.ToJson());
  auto bundle = AssetBundle::OpenFromMemory(writer.Build(), "Windows");
  auto loaded = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(loaded);
  // The names come back sorted, not in the order in which they were set.
  EXPECT_EQ(loaded->GetAllAssetBundles(), (std::vector<std::string>{"common_2.u", "fonts_3.u", "ui_1.u"}));
  EXPECT_EQ(loaded->GetDirectDependencies("ui_1.u"), (std::vector<std::string>{"common_2.u", "fonts_3.u"}));
  // The shared dependency is listed once although two paths lead to it.
  EXPECT_EQ(loaded->GetAllDependencies("ui_1.u"), (std::vector<std::string>{"common_2.u", "fonts_3.u"}));
  // An unknown bundle gives an empty list instead of an error.
  EXPECT_TRUE(loaded->GetDirectDependencies("missing.u").empty());
  EXPECT_EQ(loaded->GetAssetBundleHash("common_2.u"), "bb");
}

TEST(BundleFile, ReadsLazilyAndChecksEachEntryWhenLoaded) {
  skiff::test::TempDir dir;
  BundleWriter writer;
  // Both entries are stored uncompressed, so their text can be found literally in the file and
  // changed there.
  writer.AddText("A.txt", "first", BundleCompression::None);
  writer.AddText("B.txt", "second", BundleCompression::None);
  const auto path = dir.path() / "lazy.u";
  writer.WriteFile(path);
  auto bundle = AssetBundle::Open(path);
  // Damage B's bytes on disk after opening: the table was read, the data was not.
  const auto at = skiff::test::ReadFile(path).rfind("second");
  ASSERT_NE(at, std::string::npos);
  {
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // truncate the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.put('X');
  }
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("A.txt")->text(), "first");
  // The change made after Open is noticed, so the bytes are read from disk at load time and
  // compared with the stored checksum. The undamaged entry above still loads.
  EXPECT_THROW(bundle->LoadAsset("B.txt"), BundleError);
}

// Unload marks loaded assets dead only when asked to. In both cases later loads give null or an
// empty list, even for an asset that had been loaded before.
TEST(BundleFile, UnloadWithObjectsMarksThemDeadAndStopsLoads) {
  for (bool withObjects : {true, false}) {
    SCOPED_TRACE(withObjects);
    auto bundle = AssetBundle::OpenFromMemory(EveryKind().Build(), "every");
    auto text = bundle->LoadAsset("Level.csv");
    bundle->Unload(withObjects);
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_EQ(text->IsAlive(), !withObjects);
    EXPECT_FALSE(bundle->LoadAsset("Level.csv"));
    EXPECT_TRUE(bundle->LoadAllAssets().empty());
  }
}

TEST(BundleFile, WriterRefusesBadEntries) {
  BundleWriter writer;
  const auto parent = writer.AddText("A.txt", "a");
  // This entry is valid: a sprite under a top-level asset. It serves below as a parent that is
  // itself a sub-asset.
  const auto child = writer.AddJson("S", AssetType::Sprite, Sprite::Payload({0, 0, 1, 1}), parent);
  EXPECT_THROW(writer.AddText("A.txt", "again"), BundleError);
  EXPECT_THROW(writer.AddText("", "no name"), BundleError);
  // Nesting stops at one level, so a sub-asset cannot be a parent.
  EXPECT_THROW(writer.AddJson("T", AssetType::Sprite, Sprite::Payload({0, 0, 1, 1}), child), BundleError);
  // Index 99 names no entry; only 0 and 1 exist at this point.
  EXPECT_THROW(writer.AddJson("U", AssetType::Sprite, Sprite::Payload({0, 0, 1, 1}), 99), BundleError);
  // The four refused calls must leave no partial entry behind.
  EXPECT_EQ(writer.size(), 2u);
}

// --- damaged files ---

std::vector<std::uint8_t> Small() {
  BundleWriter writer;
  // The first record is the one that the damage cases edit. Its five-letter name fixes the field
  // offsets below, and storing it uncompressed is what makes its two sizes have to agree.
  writer.AddText("A.txt", "hello", BundleCompression::None);
  writer.AddText("B.txt", std::string(300, 'b'));
  return writer.Build();
}

// Writes the lowest byte first: the value 9 with width 4 becomes 09 00 00 00. There is no bounds
// check, so the caller must keep at + width within the vector.
void SetLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Rewrites the table CRC so that a damaged field passes the checksum and meets the field checks.
void ResealTable(std::vector<std::uint8_t>& bytes) {
  // The table's length is read from the header at offset 16, its checksum is kept at 20 and the
  // table starts at 32. The length must therefore still be correct when this runs. The last byte
  // is widened before the shift because shifting an int by 24 could reach its sign bit.
  const std::size_t tableSize = bytes[16] | (bytes[17] << 8) | (bytes[18] << 16) | (std::size_t(bytes[19]) << 24);
  SetLe(bytes, 20, BundleCrc32(std::span(bytes).subspan(32, tableSize)), 4);
}

// Offsets inside the first table record ("A.txt").
constexpr std::size_t kFirst = 32, kType = kFirst + 2 + 5, kParent = kType + 4, kOffset = kParent + 4,
                      kStored = kOffset + 8, kSize = kStored + 8;

// One way to damage a bundle: apply edits the bytes in place and may also shrink them. The name
// labels the case in failures.
struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> apply;
  const char* reason;  // part of the error text
};

TEST(BundleFile, DamagedFilesFailToOpenWithAReason) {
  // The cases up to the table checksum damage the header or the length, or change the table
  // without resealing it. The later ones reseal, so the checksum matches and the check on the
  // field itself has to catch them.
  const std::vector<Damage> cases = {
      {"empty", [](auto& b) { b.clear(); }, "too short"},
      {"bad magic", [](auto& b) { b[0] = 'X'; }, "bad magic"},
      {"other version", [](auto& b) { SetLe(b, 8, 9, 4); }, "unsupported version"},
      {"truncated data", [](auto& b) { b.resize(b.size() - 10); }, "truncated"},
      {"truncated table", [](auto& b) { b.resize(40); }, "table runs past"},
      {"table size huge", [](auto& b) { SetLe(b, 16, 0xFFFFFFF0u, 4); }, "table runs past"},
      {"too many entries", [](auto& b) { SetLe(b, 12, 100000, 4); }, "do not fit"},
      {"table checksum", [](auto& b) { b[kFirst + 3] ^= 1; }, "checksum"},
      {"unknown type",
       [](auto& b) {
         // The type byte follows the two-byte name length and the five letters of the name: 32 + 2
         // + 5 = 39.
         b[kType] = 77;
         ResealTable(b);
       },
       "unknown type"},
      {"unknown compression",
       [](auto& b) {
         // The compression byte comes directly after the type byte.
         b[kType + 1] = 9;
         ResealTable(b);
       },
       "unknown compression"},
      {"offset out of range",
       [](auto& b) {
         // 1 << 20 is 1,048,576, far beyond the few hundred bytes of this bundle.
         SetLe(b, kOffset, 1u << 20, 8);
         ResealTable(b);
       },
       "outside the data area"},
      {"size wraps",
       [](auto& b) {
         // The stored size becomes the largest 64-bit value, and adding the offset 2 wraps round
         // to 1. A check that simply compared offset + size with the end of the data would accept
         // it.
         SetLe(b, kOffset, 2, 8);
         SetLe(b, kStored, ~0ull, 8);
         ResealTable(b);
       },
       "outside the data area"},
      {"sizes disagree",
       [](auto& b) {
         // The entry holds the five bytes of "hello" uncompressed, so a real size of 4 contradicts
         // the stored size of 5.
         SetLe(b, kSize, 4, 8);
         ResealTable(b);
       },
       "different stored and real sizes"},
      {"parent out of range",
       [](auto& b) {
         // The bundle has two entries, so index 7 lies outside the table.
         SetLe(b, kParent, 7, 4);
         ResealTable(b);
       },
       "parent"},
      {"own parent",
       [](auto& b) {
         // Index 0 is this record itself.
         SetLe(b, kParent, 0, 4);
         ResealTable(b);
       },
       "parent"},
      {"name length zero",
       [](auto& b) {
         // The length must be checked before the rest of the record, because with a wrong length
         // the following fields would be read from the wrong place.
         SetLe(b, kFirst, 0, 2);
         ResealTable(b);
       },
       "no name"},
      {"name length past table",
       [](auto& b) {
         // The table's own size is still right here; it is the length inside the record that
         // points past its end.
         SetLe(b, kFirst, 60000, 2);
         ResealTable(b);
       },
       "table runs past"},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.name);
    // Each case starts from a new undamaged bundle, so the edits do not add up.
    auto bytes = Small();
    damage.apply(bytes);
    try {
      AssetBundle::OpenFromMemory(bytes, "damaged");
      ADD_FAILURE() << "opened a damaged bundle";
    } catch (const BundleError& e) {
      EXPECT_NE(std::string(e.what()).find(damage.reason), std::string::npos) << e.what();
    }
  }
}

TEST(BundleFile, DamagedEntryBytesFailWhenLoaded) {
  const std::vector<Damage> cases = {
      {"plain bytes changed", [](auto& b) { b[b.size() - 40] ^= 0xFF; }, "checksum mismatch"},
      {"deflate stream broken",
       [](auto& b) {
         // The compressed entry is stored last, so the final six bytes belong to its deflate
         // stream. In the other case, 40 bytes from the end lies before that short stream, inside
         // the uncompressed text.
         for (std::size_t i = b.size() - 6; i < b.size(); ++i) b[i] = 0;
       },
       "does not inflate"},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.name);
    BundleWriter writer;
    writer.AddText("Big.txt", std::string(200, 'p'), BundleCompression::None);
    writer.AddText("Packed.txt", std::string(200, 'q') + "tail");
    auto bytes = writer.Build();
    damage.apply(bytes);
    // Opening stays outside the try block because it has to succeed: damage to entry data must not
    // show before the load.
    auto bundle = AssetBundle::OpenFromMemory(bytes, "damaged");
    try {
      // The first letter of the case's name selects the entry: "plain..." loads the uncompressed
      // one, the other case the packed one.
      bundle->LoadAsset(damage.name[0] == 'p' ? "Big.txt" : "Packed.txt");
      ADD_FAILURE() << "loaded a damaged entry";
    } catch (const BundleError& e) {
      EXPECT_NE(std::string(e.what()).find(damage.reason), std::string::npos) << e.what();
    }
  }
}

// Texture coordinates from the texture's size and the sprite's rectangle (origin lower left):
// outer is the rectangle, inner the rectangle inside its border; padding comes from the payload
// and moves neither. Written through the bundle, so the payload's padding round trips too.
TEST(BundleFile, SpritesKnowTheirTextureCoordinates) {
  // Coordinates are fractions of the texture's size. For Bordered on 8 by 4, the rectangle from
  // (2, 1) to (6, 3) gives an outer of 0.25, 0.25, 0.75, 0.75. Its border of 1, 1, 2, 0 moves the
  // inner edges to x 3 and 4 and y 2 and 3, hence 0.375, 0.5, 0.5, 0.75.
  struct Case {
    const char* name;
    Rect rect;
    Vector4 border;   // left, bottom, right, top
    Vector4 padding;  // left, bottom, right, top
    Vector4 outer;
    Vector4 inner;
  };
  // On an 8 x 4 texture.
  const Case cases[] = {
      {"Whole", {0, 0, 8, 4}, {}, {}, {0, 0, 1, 1}, {0, 0, 1, 1}},
      {"RightHalf", {4, 0, 4, 4}, {}, {}, {0.5f, 0, 1, 1}, {0.5f, 0, 1, 1}},
      {"Bordered", {2, 1, 4, 2}, {1, 1, 2, 0}, {}, {0.25f, 0.25f, 0.75f, 0.75f}, {0.375f, 0.5f, 0.5f, 0.75f}},
      {"Packed", {0, 2, 2, 2}, {}, {3, 1, 0, 5}, {0, 0.5f, 0.25f, 1}, {0, 0.5f, 0.25f, 1}},
  };
  BundleWriter writer;
  const auto sheet = writer.Add("Sheet.tga", AssetType::Texture, MakeTga(8, 4, 0xFFFFFFFFu));
  for (const Case& c : cases)
    writer.AddJson(c.name, AssetType::Sprite, Sprite::Payload(c.rect, {0.5f, 0.5f}, c.border, {}, 100, c.padding),
                   sheet);
  auto bundle = AssetBundle::OpenFromMemory(writer.Build(), "sheet");
  ASSERT_TRUE(bundle);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sprite = bundle->LoadAsset<Sprite>(c.name);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->padding(), c.padding);
    EXPECT_EQ(sprite->outerUV(), c.outer);
    EXPECT_EQ(sprite->innerUV(), c.inner);
  }
  // The key is written only when padding is given, so a reader must treat its absence as zero
  // padding.
  EXPECT_FALSE(Sprite::Payload({0, 0, 1, 1}).contains("padding")) << "unpacked payloads are written as before";

  // Without a texture there is no size to divide by, so both results are zero even though the
  // sprite has a rectangle and a border.
  const Sprite textureless("Key.png", nullptr, {0, 0, 4, 4}, {0.5f, 0.5f}, {1, 1, 1, 1});
  EXPECT_EQ(textureless.outerUV(), Vector4{});
  EXPECT_EQ(textureless.innerUV(), Vector4{});
}

TEST(BundleFile, NegativeSpritePaddingIsRefused) {
  BundleWriter writer;
  const auto sheet = writer.Add("Sheet.tga", AssetType::Texture, MakeTga(2, 2, 0xFFFFFFFFu));
  // The writer accepts the bottom padding of -1; the refusal comes when the sprite is loaded.
  writer.AddJson("Shrunk", AssetType::Sprite, Sprite::Payload({0, 0, 2, 2}, {}, {}, {}, 100, {0, -1, 0, 0}), sheet);
  auto bundle = AssetBundle::OpenFromMemory(writer.Build(), "sheet");
  try {
    bundle->LoadAsset("Shrunk");
    FAIL() << "negative padding loaded";
  } catch (const BundleError& e) {
    EXPECT_NE(std::string(e.what()).find("sprite \"Shrunk\" in bundle"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("negative padding"), std::string::npos) << e.what();
  }
}

TEST(BundleFile, DamagedPayloadsFailWhenLoaded) {
  BundleWriter writer;
  // The writer stores payloads without looking into them, so the bundle builds and opens, and each
  // entry fails on its own when loaded.
  writer.Add("Bad.tga", AssetType::Texture, Bytes("not an image"));
  writer.Add("Bad.wav", AssetType::AudioClip, Bytes("RIFF\x10\0\0\0WAVEdata\xff\xff\0\0"));
  // The same kind of broken JSON is harmless as a text asset, and the last check of this test
  // loads it back unchanged.
  writer.AddText("Bad.prefab.json", "{", BundleCompression::None);
  writer.Add("Bad.prefab", AssetType::SceneObjectTemplate, Bytes("[1,2"));
  writer.Add("Bad.asset", AssetType::DataAsset, Bytes("{\"data\":1}"));
  const auto tex = writer.Add("Small.tga", AssetType::Texture, MakeTga(2, 2, 0xFFFFFFFFu));
  // The rectangle reaches from 1 to 5 in both directions, past the edges of a 2 by 2 texture.
  writer.AddJson("Outside", AssetType::Sprite, Sprite::Payload({1, 1, 4, 4}), tex);
  // This sprite has no parent and names its texture in the payload instead; the bundle has no such
  // entry.
  writer.AddJson("NoTexture", AssetType::Sprite, Sprite::Payload({0, 0, 1, 1}, {}, {}, "Missing.png"));
  writer.Add("Bad.mat", AssetType::Material, Bytes("\"shader\""));
  // The view needs its length spelled out because the text begins with a zero byte.
  writer.Add("Bad.ttf", AssetType::Font, Bytes(std::string_view("\0\1\0\0 not a font", 16)));
  writer.Add("Empty.ttf", AssetType::Font, {});
  auto bundle = AssetBundle::OpenFromMemory(writer.Build(), "payloads");
  // Each refusal names the kind, the entry and the bundle, then what is wrong with the bytes.
  const std::pair<const char*, const char*> refusals[] = {
      {"Bad.tga", "Texture \"Bad.tga\" in bundle payloads: "},
      {"Bad.wav", "AudioClip \"Bad.wav\" in bundle payloads: "},
      {"Bad.prefab", "SceneObjectTemplate \"Bad.prefab\" in bundle payloads: a template is one JSON object"},
      {"Bad.asset", "DataAsset \"Bad.asset\" in bundle payloads: a data asset is {\"type\": name, \"data\": ...}"},
      {"Bad.mat", "Material \"Bad.mat\" in bundle payloads: a material is one JSON object"},
      {"Bad.ttf", "Font \"Bad.ttf\" in bundle payloads: not a readable font"},
      {"Empty.ttf", "Font \"Empty.ttf\" in bundle payloads: not a readable font: the file is empty"},
      {"NoTexture", "sprite \"NoTexture\" in bundle payloads: no texture \"Missing.png\""},
  };
  for (const auto& [name, reason] : refusals) {
    SCOPED_TRACE(name);
    try {
      bundle->LoadAsset(name);
      ADD_FAILURE() << "loaded a damaged payload";
    } catch (const BundleError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  // The texture itself is sound. The call fails because it also loads the sub-asset Outside, whose
  // rectangle does not fit.
  EXPECT_THROW(bundle->LoadAssetWithSubAssets("Small.tga"), BundleError);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Bad.prefab.json")->text(), "{");
}

TEST(BundleFile, MissingFileIsReportedAndGivesNull) {
  skiff::test::TempDir dir;
  EXPECT_THROW(AssetBundle::Open(dir.path() / "none.u"), BundleError);
  // The capture starts after the throwing Open, so the single line counted below comes from
  // LoadFromFile, which turns the same failure into a logged error and a null result.
  LogCapture log;
  EXPECT_FALSE(AssetBundle::LoadFromFile(dir.path() / "none.u"));
  const auto lines = log.LinesOf(LogLevel::Error);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no such file"), std::string::npos);
}

}  // namespace
}  // namespace skiff::test
