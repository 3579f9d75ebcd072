// Sections: asset kinds by extension | references from templates and data assets | writing and naming.
#include "assets/build/BundleBuilder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "assets/build/AtlasPacker.h"
#include "engine/animation/CurveCodec.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/texture/Texture.h"
#include "hotupdate/formats/ContentPath.h"
#include "hotupdate/formats/Md5.h"

namespace skiff::content {

namespace fs = std::filesystem;
using engine::AssetType;
using engine::BundleCompression;

namespace {

// Gives the text from the last dot on, dot included and in lower case: "Hero.PREFAB" gives
// ".prefab", and a key without a dot gives an empty string. The comparisons with ".skeleton",
// ".wav" and the like rely on both the dot and the case.
std::string LowerExtension(const std::string& key) {
  const auto dot = key.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : key.substr(dot);
  // std::tolower is undefined for negative values, so each char goes through unsigned char first;
  // the bytes of a UTF-8 name may be negative as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Loads the whole file at once. An empty file is no error here and gives an empty vector; whoever
// parses or decodes the bytes decides whether that is acceptable.
std::vector<std::uint8_t> ReadBytes(const BundleInput& input) {
  std::ifstream in(input.file, std::ios::binary);
  if (!in) throw ContentBuildError(input.projectPath + ": cannot be read");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ContentBuildError(input.projectPath + ": cannot be read");
  return bytes;
}

// An empty file is refused here too, as nlohmann's parser takes no empty input. The JSON may be of
// any shape, so callers check for an object themselves before they look up members.
nlohmann::json ReadJson(const BundleInput& input, const std::vector<std::uint8_t>& bytes) {
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    throw ContentBuildError(input.projectPath + ": not valid JSON: " + e.what());
  }
}

// ---------------------------------------------------------------- asset kinds by extension

engine::Texture DecodeInput(const BundleInput& input, const std::vector<std::uint8_t>& bytes) {
  try {
    return engine::DecodeImage(bytes, input.key);
  } catch (const std::exception& e) {
    throw ContentBuildError(input.projectPath + ": not a readable image: " + e.what());
  }
}

// The side file's settings, checked against the image they cut.
SpriteMeta MetaOf(const BundleInput& input, const engine::Texture& image) {
  SpriteMeta meta = ReadSpriteMeta(input.file, input.projectPath);
  // The border runs left, bottom, right, top, so x + z is its share of the width and y + w its
  // share of the height. On a 64x32 image, left 40 with right 30 makes 70 and is refused; 32 with
  // 32 just fits and passes.
  if (meta.border.x + meta.border.z > float(image.width()) || meta.border.y + meta.border.w > float(image.height()))
    throw ContentBuildError(input.projectPath + ".meta: the border is wider or taller than the " +
                            std::to_string(image.width()) + "x" + std::to_string(image.height()) + " image");
  return meta;
}

// Sprite names of every atlas of the build, by atlas.
using AtlasSprites = std::map<std::string, std::set<std::string>, std::less<>>;

// A skeleton is read with the game's own reader, and its sprites looked up in its atlas (or in
// any atlas when it names none), so one the game could not show never reaches a bundle.
void CheckSkeleton(const BundleInput& input, const std::vector<std::uint8_t>& bytes, const AtlasSprites& atlases) {
  try {
    const auto data = engine::skeleton::ReadSkeletonData(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), input.projectPath);
    // Null means that the skeleton names no atlas and that any atlas may supply a sprite.
    // Otherwise it points at the set inside `atlases`, which outlives the check.
    const std::set<std::string>* only = nullptr;
    if (!data->atlas.empty()) {
      const auto atlas = atlases.find(data->atlas);
      // A skeleton naming an unknown atlas is refused before its regions are looked at. This error
      // is not a SkeletonDataError, so the catch below lets it through unchanged.
      if (atlas == atlases.end())
        throw ContentBuildError(input.projectPath + ": skeleton: atlas \"" + data->atlas + "\" is not built");
      only = &atlas->second;
    }
    engine::skeleton::CheckRegions(*data, input.projectPath, [&](std::string_view sprite) {
      // The sets compare with plain std::less<std::string>, which takes no string_view, so the
      // name is copied before the lookup.
      const std::string name(sprite);
      if (only) return only->count(name) > 0;
      return std::any_of(atlases.begin(), atlases.end(),
                         [&](const auto& atlas) { return atlas.second.count(name) > 0; });
    });
  } catch (const engine::skeleton::SkeletonDataError& e) {
    // The project path already went into the reader and the region check as their label, so the
    // message is passed on without adding it again.
    throw ContentBuildError(e.what());
  }
}

// Stores one record of an ordinary bundle. The file is read once, checked according to its kind
// and then added; a BundleError from any step is rethrown with the project path in front, while a
// ContentBuildError raised inside passes through as it is.
void AddAsset(engine::BundleWriter& writer, const BundleInput& input, const AtlasSprites& atlases) {
  const auto bytes = ReadBytes(input);
  const std::string ext = LowerExtension(input.key);
  if (ext == ".skeleton") CheckSkeleton(input, bytes, atlases);
  const engine::AssetFileType* type = engine::AssetFileTypeOf(input.key);
  try {
    // An extension without a known type is not refused: the file goes in as text.
    switch (type ? type->kind : AssetType::Text) {
      case AssetType::SceneObjectTemplate: {
        auto tree = ReadJson(input, bytes);
        if (!tree.is_object()) throw ContentBuildError(input.projectPath + ": a template is one JSON object");
        writer.AddJson(input.key, AssetType::SceneObjectTemplate, tree);
        break;
      }
      case AssetType::Texture: {
        // The image is decoded for its size and to prove it readable; what gets stored is the
        // file's own bytes, not a re-encoding.
        const engine::Texture texture = DecodeInput(input, bytes);
        const SpriteMeta meta = MetaOf(input, texture);
        // The texture has to be added before its sprite, because the sprite's entry is given the
        // index returned here. One image thus makes two entries: "Frame.png" as the texture and
        // "Frame" as the sprite over all of it.
        const auto index = writer.Add(input.key, AssetType::Texture, bytes);
        const engine::Rect whole{0, 0, static_cast<float>(texture.width()), static_cast<float>(texture.height())};
        writer.AddJson(engine::Asset::StripExtension(input.key), AssetType::Sprite,
                       engine::Sprite::Payload(whole, meta.pivot, meta.border, {}, meta.pixelsPerUnit), index);
        break;
      }
      case AssetType::AudioClip:
        // Decoded on the way in, so a clip the game could not play never reaches a bundle.
        try {
          engine::AudioClip::Decode(input.key, bytes);
        } catch (const std::exception& e) {
          throw ContentBuildError(input.projectPath + ": not a readable sound: " + e.what());
        }
        // WAV samples are normally uncompressed, so Deflate pays off there. `ext` is already in
        // lower case, so ".WAV" takes this branch too.
        if (ext == ".wav") writer.Add(input.key, AssetType::AudioClip, bytes, BundleCompression::Deflate);
        else writer.Add(input.key, AssetType::AudioClip, bytes);  // already compressed
        break;
      case AssetType::Font:
        // Every face opened on the way in, so a font the game could not read never reaches a bundle.
        try {
          engine::FontAsset::Decode(input.key, bytes);
        } catch (const engine::BundleError& e) {
          throw ContentBuildError(input.projectPath + ": " + e.what());
        }
        writer.Add(input.key, AssetType::Font, bytes, BundleCompression::Deflate);
        break;
      case AssetType::DataAsset: {
        auto json = ReadJson(input, bytes);
        // The checks run from left to right and each guards the next: `contains` needs an object
        // to be of use, and indexing a non-const object with a missing name would insert that name
        // as null.
        if (json.is_object() && json.contains("type") && json["type"].is_string()) {
          const auto data = json.find("data");
          // An empty answer means no problem was found. A missing "data" member is handed over as
          // JSON null, so the check sees one form for "nothing there".
          const auto problem =
              engine::CurveAssetProblem(json["type"].get<std::string>(), data == json.end() ? nlohmann::json() : *data);
          if (!problem.empty()) throw ContentBuildError(input.projectPath + ": " + problem);
          writer.AddJson(input.key, AssetType::DataAsset, json);
        } else if (ext == ".shadervariants") {
          writer.AddJson(input.key, AssetType::DataAsset, engine::DataAsset::Payload("ShaderVariantCollection", json));
        } else {
          throw ContentBuildError(input.projectPath + ": a data asset is {\"type\": name, \"data\": ...}");
        }
        break;
      }
      case AssetType::Material: {
        auto json = ReadJson(input, bytes);
        if (!json.is_object()) throw ContentBuildError(input.projectPath + ": a material is one JSON object");
        writer.AddJson(input.key, AssetType::Material, json);
        break;
      }
      default:
        writer.Add(input.key, AssetType::Text, bytes, BundleCompression::Deflate);
    }
  } catch (const engine::BundleError& e) {
    throw ContentBuildError(input.projectPath + ": " + e.what());
  }
}

// The images of one atlas: pages first, then each sprite under its key, cut from its page.
void AddAtlas(engine::BundleWriter& writer, const AtlasBundle& layout, const std::vector<BundleInput>& inputs,
              std::vector<PackedSprite>& packed) {
  // `inputs`, `images`, `metas`, `sprites` and the placements all run in parallel: index i means
  // the same image in each. Nothing may be skipped or reordered in one of them alone, or sprites
  // would get another image's rectangle or border.
  const std::string& atlas = layout.name;
  std::vector<engine::Texture> images;
  std::vector<SpriteMeta> metas;
  images.reserve(inputs.size());
  for (const auto& input : inputs) {
    const engine::AssetFileType* type = engine::AssetFileTypeOf(input.key);
    // An atlas bundle is refused as a whole when one of its files is no image, since only pages
    // and sprites are written for it.
    if (type == nullptr || type->kind != AssetType::Texture)
      throw ContentBuildError(input.projectPath + ": not an image, and the atlas folder of \"" + atlas +
                              "\" holds only images");
    images.push_back(DecodeInput(input, ReadBytes(input)));
    metas.push_back(MetaOf(input, images.back()));
  }
  std::vector<AtlasSpriteInput> sprites;
  // The packer gets pointers into `images`. They are taken only now that the vector is complete,
  // since growing it could move the textures and leave the pointers dangling.
  for (std::size_t i = 0; i < inputs.size(); ++i) sprites.push_back({inputs[i].projectPath, &images[i]});
  const PackedAtlas pages = PackAtlas(sprites, {layout.pageSize, layout.padding});
  for (std::size_t page = 0; page < pages.pages.size(); ++page)
    writer.Add(BundleBuilder::AtlasPageName(atlas, page), AssetType::Texture, EncodePng(pages.pages[page]));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const AtlasPlacement& place = pages.placements[i];
    // The page's own height is used, not the configured page size, because a page may have been
    // cut down after packing.
    const int pageHeight = pages.pages[static_cast<std::size_t>(place.page)].height;
    // Placements count y down from the top row, sprite rectangles count up from the bottom, so y
    // is flipped. With a page 256 high, a sprite at y 10 and 40 high gets 256 - 10 - 40 = 206 as
    // its lower edge.
    const engine::Rect rect{float(place.x), float(pageHeight - place.y - place.height), float(place.width),
                            float(place.height)};
    const std::string page = BundleBuilder::AtlasPageName(atlas, static_cast<std::size_t>(place.page));
    // The sprite refers to its page by entry name and is stored under the full record key,
    // extension included; for an image outside an atlas that key holds the texture and the sprite
    // has the name without extension.
    writer.AddJson(inputs[i].key, AssetType::Sprite,
                   engine::Sprite::Payload(rect, metas[i].pivot, metas[i].border, page, metas[i].pixelsPerUnit));
    packed.push_back({inputs[i].key, engine::Asset::StripExtension(inputs[i].key), inputs[i].projectPath, page, rect});
  }
}

// ------------------------------------------ references from templates and data assets

// A field text of this form is meant as an asset reference: a file name of a kind the collection
// packs as an asset. (Keys are file names, so a text with a slash, a URL say, never is one.)
bool NamesAssetFile(const std::string& text) {
  const engine::AssetFileType* type = engine::AssetFileTypeOf(text);
  return text.find_first_of("/\\") == std::string::npos && type != nullptr && type->referenced;
}

// Plain texts are gathered along with the references. A plain text that happens to equal a key
// still makes a dependency, but one that matches nothing is simply ignored.
struct FieldText {
  std::string text;
  std::string where;  // component and field ("IconHolder on \"Hero\", field \"layers[1].sprite\"")
  bool reference;     // {"asset": key} or a text of NamesAssetFile's form: its key must exist
};

// Walks a JSON value depth first and extends the field path on the way: member "sprite" of the
// second element of "layers" becomes "layers[1].sprite". Numbers, booleans and nulls hold no text
// and add nothing.
void ValueTexts(const nlohmann::json& value, const std::string& field, const std::string& owner,
                std::vector<FieldText>& out) {
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    out.push_back({text, owner + "field \"" + field + "\"", NamesAssetFile(text)});
  } else if (value.is_object()) {
    // Only an object whose single member is a string "asset" counts as a reference. With a second
    // member beside it, it is walked like any other object, and its "asset" text is then judged by
    // its form alone. The return keeps a reference from being listed twice.
    if (value.size() == 1 && value.contains("asset") && value["asset"].is_string()) {
      out.push_back({value["asset"].get<std::string>(), owner + "field \"" + field + "\"", true});
      return;
    }
    for (const auto& [name, member] : value.items()) ValueTexts(member, field + "." + name, owner, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      ValueTexts(value[i], field + "[" + std::to_string(i) + "]", owner, out);
  }
}

// The pointer leads into `node` and is valid only as long as that tree lives unchanged. A missing
// member and one that is not a string both give null.
const nlohmann::json* StringMember(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? &*it : nullptr;
}

// Every text held in the components' fields of a template tree, named by object path.
void TemplateTexts(const nlohmann::json& node, const std::string& parentPath, std::vector<FieldText>& out) {
  if (!node.is_object()) return;
  const auto* name = StringMember(node, "name");
  const std::string own = name ? name->get<std::string>() : std::string();
  // The path serves messages only: "Root" with a child "Panel" gives "Root/Panel". An object
  // without a name adds an empty part instead of stopping the walk.
  const std::string path = parentPath.empty() ? own : parentPath + "/" + own;
  if (auto components = node.find("components"); components != node.end() && components->is_array()) {
    for (const auto& component : *components) {
      // Parts of the tree with an unexpected shape are passed over without an error here, as this
      // walk only gathers texts.
      if (!component.is_object()) continue;
      const auto* type = StringMember(component, "type");
      const std::string owner = (type ? type->get<std::string>() : "component") + " on \"" + path + "\", ";
      if (auto fields = component.find("fields"); fields != component.end() && fields->is_object())
        for (const auto& [field, value] : fields->items()) ValueTexts(value, field, owner, out);
    }
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (const auto& child : *children) TemplateTexts(child, path, out);
}

// Only ".prefab" and ".asset" files are searched; for any other extension the list stays empty and
// the file is not even opened. Malformed JSON in these two kinds already stops the build here,
// before a bundle has been written.
std::vector<FieldText> ReferenceTexts(const BundleInput& input) {
  std::vector<FieldText> texts;
  const std::string ext = LowerExtension(input.key);
  if (ext == ".prefab") {
    TemplateTexts(ReadJson(input, ReadBytes(input)), "", texts);
  } else if (ext == ".asset") {
    const auto asset = ReadJson(input, ReadBytes(input));
    if (asset.is_object() && asset.contains("data")) ValueTexts(asset["data"], "data", "", texts);
  }
  return texts;
}

using Graph = std::map<std::string, std::set<std::string>>;

// The atlas bundles a skeleton draws its regions from: in its own atlas, or in any atlas when it
// names none. A skeleton the reader refuses has none here; it is refused, element named, when its
// bundle is written.
std::set<std::string> SkeletonAtlasBundles(const BundleInput& input, const AtlasSprites& atlases,
                                           const std::map<std::string, std::string>& bundleOfAtlas) {
  std::set<std::string> found;
  if (LowerExtension(input.key) != ".skeleton") return found;
  const auto bytes = ReadBytes(input);
  try {
    const auto data = engine::skeleton::ReadSkeletonData(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), input.projectPath);
    // The region check is used as a way to visit the sprite names. The callback answers true for
    // each one, so a missing sprite raises no complaint here; that is left to CheckSkeleton.
    engine::skeleton::CheckRegions(*data, input.projectPath, [&](std::string_view sprite) {
      for (const auto& [atlas, sprites] : atlases) {
        if (!data->atlas.empty() && atlas != data->atlas) continue;
        const auto bundle = bundleOfAtlas.find(atlas);
        // There is no stop at the first match: without a named atlas, a sprite found in two
        // atlases makes both of their bundles dependencies.
        if (bundle != bundleOfAtlas.end() && sprites.count(std::string(sprite)) > 0) found.insert(bundle->second);
      }
      return true;
    });
  } catch (const engine::skeleton::SkeletonDataError&) {
    // The error may come after some sprites were matched, so the partial result is dropped.
    found.clear();
  }
  return found;
}

// A text naming another bundle's key makes that bundle a direct dependency, and so does an atlas
// a skeleton draws from (its sprites are found by name at run time, so nothing else would load
// the pages first); a reference to a key no record has is refused.
Graph Dependencies(const std::map<std::string, std::vector<BundleInput>>& bundles, const AtlasSprites& atlases,
                   const std::map<std::string, std::string>& bundleOfAtlas) {
  // Filled for all bundles before any reference is looked up, because a text may name a key in a
  // bundle that comes later in the map.
  std::map<std::string, std::string> bundleOfKey;
  for (const auto& [bundle, inputs] : bundles)
    for (const auto& input : inputs) bundleOfKey[input.key] = bundle;
  Graph graph;
  for (const auto& [bundle, inputs] : bundles) {
    // Indexing creates the node even when the bundle depends on nothing. RefuseCycles looks nodes
    // up with `at`, and the manifest takes its records from this graph, so a bundle without a node
    // would be absent from both.
    auto& direct = graph[bundle];
    for (const auto& input : inputs) {
      for (const auto& text : ReferenceTexts(input)) {
        const auto other = bundleOfKey.find(text.text);
        if (other == bundleOfKey.end()) {
          if (text.reference)
            throw ContentBuildError(input.projectPath + ": " + text.where + ": no record has the key \"" + text.text +
                                    "\"");
          continue;
        }
        // A reference inside the same bundle adds no edge; it would otherwise be reported as a
        // cycle of one.
        if (other->second != bundle) direct.insert(other->second);
      }
      for (const auto& atlasBundle : SkeletonAtlasBundles(input, atlases, bundleOfAtlas))
        if (atlasBundle != bundle) direct.insert(atlasBundle);
    }
  }
  return graph;
}

// Depth-first search with three states, where a missing entry counts as 0, not yet visited.
// Meeting a bundle in state 1 means the current path has come back to itself; one in state 2 has
// been searched completely and is not entered again, so shared dependencies cost one visit.
void RefuseCycles(const Graph& graph) {
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& bundle) {
    state[bundle] = 1;
    path.push_back(bundle);
    for (const auto& next : graph.at(bundle)) {
      if (state[next] == 1) {
        std::string cycle;
        // The message starts where the cycle does, not where the search did: with the path x, a, b
        // and a step back to a, it reads "a -> b -> a" and leaves x out.
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
        throw ContentBuildError("bundles depend on each other in a cycle: " + cycle + next);
      }
      if (state[next] == 0) visit(next);
    }
    // Leaving the path and becoming done belong together: a bundle left in state 1 would turn a
    // harmless second way to it into a cycle.
    path.pop_back();
    state[bundle] = 2;
  };
  for (const auto& [bundle, next] : graph)
    if (state[bundle] == 0) visit(bundle);
}

}  // namespace

// ----------------------------------------------------------------------- writing and naming

std::string BundleBuilder::HashedName(const std::string& bundleName, const std::string& digest) {
  // A name without ".u" is taken whole, so "ui" and "ui.u" both become "ui_<digest>.u".
  const std::string stem = bundleName.ends_with(".u") ? bundleName.substr(0, bundleName.size() - 2) : bundleName;
  return stem + "_" + digest + ".u";
}

// Pages count from 0, so the first page of atlas "ui" is "atlas/ui/0.png". AddAtlas uses this both
// to store a page and to point sprites at it, which keeps the two names equal.
std::string BundleBuilder::AtlasPageName(const std::string& atlas, std::size_t page) {
  return "atlas/" + atlas + "/" + std::to_string(page) + ".png";
}

// Works in three passes: references and cycles are checked first, then each bundle is built and
// written, then the manifest records are made. A bad reference or a cycle therefore fails before
// anything is on disk, while an asset refused in the second pass can leave the files of earlier
// bundles behind.
BuiltBundles BundleBuilder::Build(const std::map<std::string, std::vector<BundleInput>>& bundles,
                                  const fs::path& dataFolder, const std::map<std::string, AtlasBundle>& atlases) {
  AtlasSprites atlasSprites;
  std::map<std::string, std::string> bundleOfAtlas;
  for (const auto& [bundle, layout] : atlases) {
    // The set is created even for an atlas without inputs, so a skeleton naming that atlas is told
    // about the missing sprite rather than a missing atlas. Names are held without extension, the
    // form in which skeletons look sprites up.
    auto& names = atlasSprites[layout.name];
    bundleOfAtlas[layout.name] = bundle;
    if (const auto inputs = bundles.find(bundle); inputs != bundles.end())
      for (const auto& input : inputs->second) names.insert(engine::Asset::StripExtension(input.key));
  }
  const Graph graph = Dependencies(bundles, atlasSprites, bundleOfAtlas);
  RefuseCycles(graph);
  BuiltBundles built;
  for (const auto& [bundle, inputs] : bundles) {
    std::vector<BundleInput> ordered = inputs;
    // Entry order goes into the bundle's bytes and so into its digest. Sorting by key makes the
    // file name independent of the order in which records were collected; for an atlas it also
    // fixes the packing order.
    std::sort(ordered.begin(), ordered.end(), [](const BundleInput& a, const BundleInput& b) { return a.key < b.key; });
    engine::BundleWriter writer;
    if (const auto atlas = atlases.find(bundle); atlas != atlases.end()) {
      try {
        AddAtlas(writer, atlas->second, ordered, built.atlases[atlas->second.name]);
      } catch (const engine::BundleError& e) {
        throw ContentBuildError("bundle " + bundle + ": " + e.what());
      }
    } else {
      for (const auto& input : ordered) AddAsset(writer, input, atlasSprites);
    }
    const auto bytes = writer.Build();
    // The digest needs the finished bytes, so the name is known only now. Dependencies are not
    // written into the bundle, so a dependency's new name does not by itself change this one's.
    const std::string digest = Md5::OfBytes(bytes);
    const std::string fileName = HashedName(bundle, digest);
    fs::path target;
    try {
      target = content_path::Join(dataFolder, fileName);  // bundle names come from the collection rules
    } catch (const content_path::ContentPathError& e) {
      throw ContentBuildError(std::string("bundle ") + e.what());
    }
    // Bundle names contain folders, as in "assets/x/ui.u", and an ofstream does not create them.
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers all three steps.
    if (!out.flush()) throw ContentBuildError(target.string() + ": cannot be written");
    built.fileNames[bundle] = fileName;
  }
  // A separate loop, because a dependency may come later in the map than the bundle needing it,
  // and its produced name exists only after all bundles are written.
  for (const auto& [bundle, direct] : graph) {
    std::vector<std::string> dependencies;
    for (const auto& dependency : direct) dependencies.push_back(built.fileNames.at(dependency));
    // The graph is ordered by collected names, and the produced ones can sort differently: "ui.u"
    // comes before "ui2.u", but "ui_<digest>.u" comes after "ui2_<digest>.u".
    std::sort(dependencies.begin(), dependencies.end());
    const std::string& fileName = built.fileNames.at(bundle);
    // The last underscore is the one HashedName put before the digest, so names with underscores
    // of their own, such as "main_ui", still work. The 32 characters after it are the MD5 in hex,
    // which leaves off the ".u".
    const auto underscore = fileName.find_last_of('_');
    built.manifest[fileName] = {std::move(dependencies), fileName.substr(underscore + 1, 32)};
  }
  return built;
}

void BundleBuilder::WriteManifest(const std::map<std::string, engine::AssetBundleManifest::BundleRecord>& records,
                                  const fs::path& file) {
  // The manifest lists the bundles by their produced names, so it can be written only from a
  // finished Build. It goes to exactly the given path with no digest added, as its name has to be
  // known before anything has been read from it.
  const engine::AssetBundleManifest manifest(records);
  engine::BundleWriter writer;
  writer.AddJson(std::string(engine::AssetBundleManifest::kAssetName), engine::AssetType::Manifest, manifest.ToJson());
  writer.WriteFile(file);
}

}  // namespace skiff::content
