// The remote-image components against real content: bundles written by the bundle writer for the
// bundle path, and a cpp-httplib server on 127.0.0.1 serving the shipped-data folder for the
// shipped-file path (the shipped folder's address is the server's). Pictures are PNG and JPEG
// bytes made here by the image writer; frames are stepped on the test clock while the requests
// work.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/SceneFile.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/SpriteRenderer.h"
#include "engine/ui/UiComponents.h"
#include "engine/web/WebRequest.h"
#include "hotupdate/transfer/WebRequestMgr.h"
#include "net/Components.h"
#include "net/RemoteImages.h"
#include "tests/assets/AssetsFixture.h"

namespace skiff::test {
namespace {

using engine::SceneObject;

// stb hands over the encoded picture in pieces, possibly several for one picture, so each is
// appended to what came before. `context` is the string whose address Picture passes to the
// writer.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// An opaque picture of the given size in PNG or JPEG.
std::string Picture(bool jpeg, int width, int height) {
  // Four bytes of 0xFF for each pixel: white and fully opaque. A 12 by 8 picture takes 12 * 8 * 4
  // = 384 bytes. The tests tell pictures apart by size, so the content can be the same.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 0xFF);
  std::string out;
  // The last argument differs in meaning: for JPEG it is the quality, for PNG the length of a row
  // in bytes, four per pixel. Both writers return 0 on failure.
  const int ok = jpeg ? stbi_write_jpg_to_func(Append, &out, width, height, 4, rgba.data(), 90)
                      : stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4);
  EXPECT_NE(ok, 0);
  return out;
}

// Each kind pairs a remote-image component with the component that draws its picture. Make builds
// the pair, and the tests branch on the kind where the sprite renderer or the sprite-loading
// URLImage behaves differently.
enum class Kind { URLImageOnImage, URLImageOnRaw, ByteImageOnImage, ByteImageOnRaw, SpriteRender };

// Labels for SCOPED_TRACE, so that a failure inside a loop tells which kind it was. With no
// default case, a compiler can warn when a new kind is left out.
const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::URLImageOnImage:
      return "URLImage on an image";
    case Kind::URLImageOnRaw:
      return "URLImage on a raw image";
    case Kind::ByteImageOnImage:
      return "URLByteImage on an image";
    case Kind::ByteImageOnRaw:
      return "URLByteImage on a raw image";
    case Kind::SpriteRender:
      return "URLByteSpriteRender";
  }
  return "";
}

// Differs from white, so a test can tell a restored template colour from the white that the sprite
// renderer gets when a shipped picture arrives.
const engine::Color kTemplateColour{0.2f, 0.4f, 0.6f, 1.0f};

// Fixture for the component tests. A test writes its files or bundles, builds a component with
// Make, sets the fields, switches the object on and steps until SetOver turns true, or calls
// Settle where no success is expected.
class RemoteImages : public AssetsFixture {
 public:
  void SetUp() override {
    AssetsFixture::SetUp();
    // Lies in the folder the base fixture provides, so the base is set up first. It has to exist
    // before the server is given it to serve.
    shipped_ = dir_.path() / "shipped";
    std::filesystem::create_directories(shipped_);
    server_ = std::make_unique<FaultServer>(shipped_);
    // A copy of the settings in force with one field changed, so whatever the base fixture
    // configured stays as it was.
    AppHostSettings host = AppDefine::HostSettings();
    host.packagedDataFolder = server_->url("");  // shipped files are read over HTTP
    AppDefine::Configure(host);
    // These limits are static and would outlive the test, so TearDown replaces them with
    // value-initialised ones.
    WebRequestMgr::SetLimits({2'000, 2'000, 1u << 20});
  }
  void TearDown() override {
    // The requests go before the server they talk to, and both before the base fixture takes down
    // the rest.
    engine::WebRequest::AbortAllSilently();
    server_.reset();
    WebRequestMgr::SetLimits({});
    AssetsFixture::TearDown();
  }

  // An inactive object with the drawing component and the remote image of `kind`; the caller
  // sets the fields and switches it on.
  RemoteImage* Make(Kind kind, const std::string& objectName) {
    SceneObject* object = SceneObject::Create(objectName);
    // Comes before the components are added. On an active object the remote image could start with
    // fields the caller has not set yet.
    object->SetActive(false);
    // The drawing component is added, and given its colour, ahead of the remote image, which finds
    // both in place when it is added and switched on.
    switch (kind) {
      case Kind::URLImageOnImage:
      case Kind::ByteImageOnImage:
        object->AddComponent<engine::Image>()->color = kTemplateColour;
        break;
      case Kind::URLImageOnRaw:
      case Kind::ByteImageOnRaw:
        object->AddComponent<engine::RawImage>()->color = kTemplateColour;
        break;
      case Kind::SpriteRender:
        object->AddComponent<engine::SpriteRenderer>()->color = kTemplateColour;
        break;
    }
    // The UI kinds need a RectTransform, whose size SizeRulesAfterThePictureArrives reads through
    // `tran`. One is added if the drawing component did not bring its own; the sprite renderer
    // does without.
    if (object->GetComponent<engine::RectTransform>() == nullptr && kind != Kind::SpriteRender)
      object->AddComponent<engine::RectTransform>();
    switch (kind) {
      case Kind::URLImageOnImage:
      case Kind::URLImageOnRaw:
        return object->AddComponent<URLImage>();
      case Kind::ByteImageOnImage:
      case Kind::ByteImageOnRaw:
        return object->AddComponent<URLByteImage>();
      case Kind::SpriteRender:
        return object->AddComponent<URLByteSpriteRender>();
    }
    // Not reached for the five kinds, which all return above.
    return nullptr;
  }

  // Looks for a sprite renderer first and otherwise for the Graphic, which stands for both Image
  // and RawImage. The object must have one of them, as the objects from Make do.
  static engine::Color ColourOf(RemoteImage* component) {
    if (auto* renderer = component->sceneObject().GetComponent<engine::SpriteRenderer>()) return renderer->color;
    return component->sceneObject().GetComponent<engine::Graphic>()->color;
  }
  // The size of the picture shown, (0, 0) when none.
  static engine::Vector2 Shown(RemoteImage* component) {
    const SceneObject& object = component->sceneObject();
    // A renderer's picture is measured by its sprite's rect, a UI picture by its texture. Either
    // may be null while nothing is shown, which gives (0, 0).
    if (auto* renderer = object.GetComponent<engine::SpriteRenderer>())
      return renderer->sprite ? engine::Vector2{renderer->sprite->rect().width, renderer->sprite->rect().height}
                              : engine::Vector2{};
    const auto* texture = object.GetComponent<engine::Graphic>()->mainTexture();
    return texture ? engine::Vector2{float(texture->width()), float(texture->height())} : engine::Vector2{};
  }

  // Plain frames with no waiting on tasks or the network, unlike StepWhileNetworking.
  void StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }
  // The waiting sits inside the condition given to StepUntil: whenever it is checked, the task
  // pool runs idle and the network gets a moment before `done` is asked. Without that, frames on
  // the test clock could run far ahead of the real requests.
  bool StepWhileNetworking(const std::function<bool()>& done) {
    return StepUntil([&] {
      engine::TaskPool::WaitIdle();
      engine::WebRequest::WaitForNetwork(10);
      return done();
    });
  }
  // Steps until the request(s) under way settled and a few frames more.
  void Settle() {
    // Gives a load that was just asked for time to start its request. Checked at once, the active
    // count could be zero because nothing had begun.
    StepFrames(2);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(StepWhileNetworking([] { return engine::WebRequest::ActiveCount() == 0; }));
    // Lets the outcome of a finished request reach its component, so that checks such as SetOver
    // still being false are not made too early.
    StepFrames(3);
  }

  // The folder the server serves. Tests write their pictures here before switching a component on.
  std::filesystem::path shipped_;
  // Held by pointer so that SetUp can create it once the folder exists and TearDown can end it
  // ahead of the base fixture.
  std::unique_ptr<FaultServer> server_;
};

// The request counts expected below follow from these five entries: 5 kinds times 2 files make 10,
// and 5 kinds with one shipped picture each make 5. A new kind changes both.
const Kind kAllKinds[] = {Kind::URLImageOnImage, Kind::URLImageOnRaw, Kind::ByteImageOnImage, Kind::ByteImageOnRaw,
                          Kind::SpriteRender};

TEST_F(RemoteImages, ShippedFilesArriveOverHttpAndTheColourComesBackOnlyThen) {
  // The two sizes differ, so the size shown also proves which file arrived.
  WriteFile(shipped_ / "banner.png", Picture(false, 12, 8));
  WriteFile(shipped_ / "photo.jpg", Picture(true, 6, 10));
  for (Kind kind : kAllKinds) {
    for (const char* file : {"banner.png", "photo.jpg"}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + " " + file);
      RemoteImage* component = Make(kind, "Banner");
      // Set even though the UI components start with false, because the sprite renderer's
      // component starts with true.
      component->fromAB = false;
      component->imageURL = file;
      component->sceneObject().SetActive(true);
      // The name is taken while the object is being switched on, before any frame has run.
      EXPECT_EQ(component->curName, file);
      // The renderer is left out because it is not hidden while waiting; the failure test below
      // finds it still in its template colour.
      if (kind != Kind::SpriteRender) {
        EXPECT_EQ(ColourOf(component), RemoteImage::noColor) << "hidden from creation until it arrives";
      }
      ASSERT_TRUE(StepWhileNetworking([&] { return component->SetOver; }));
      // The first letter tells the files apart: 'b' is banner.png with 12 by 8, otherwise
      // photo.jpg with 6 by 10.
      EXPECT_EQ(Shown(component), file[0] == 'b' ? (engine::Vector2{12, 8}) : (engine::Vector2{6, 10}));
      // The sprite renderer's shipped path restores white, the UI ones their template colour.
      EXPECT_EQ(ColourOf(component), kind == Kind::SpriteRender ? (engine::Color{1, 1, 1, 1}) : kTemplateColour);
      // googletest evaluates the streamed text when the check fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(Errors().empty()) << Errors().front();
    }
  }
  // Five components ask for the same file and each sends its own request, so no picture is shared
  // between them.
  EXPECT_EQ(server_->requestCount(), 10) << "one request per picture";
}

// A template names the components and their fields; switching on fetches the shipped file and
// the image shows it in its template colour.
TEST_F(RemoteImages, PlacedInATemplate) {
  // Both registrations precede Instantiate, which has to resolve the type names used in the JSON.
  engine::RegisterUiComponents();
  RegisterNetComponents();
  WriteFile(shipped_ / "banner.png", Picture(false, 12, 8));
  // Neither remote image gives fromAB, so the checks below see the defaults of the two component
  // types.
  const auto tree = nlohmann::json::parse(R"({"name": "Root", "children": [
      {"name": "Banner", "components": [
         {"type": "RectTransform"},
         {"type": "Image", "fields": {"color": {"r": 0.5, "g": 1, "b": 1, "a": 0.75}}},
         {"type": "URLImage", "fields": {"imageURL": "banner.png", "autoResize": true}}]},
      {"name": "Ground", "components": [
         {"type": "SpriteRenderer"},
         {"type": "URLByteSpriteRender", "fields": {"imageURL": "Ground", "IsActive": false}}]}]})");
  // No SetActive follows. The objects come up switched on with their fields filled in, so the
  // banner is already hidden and the ground already over before the first frame.
  SceneObject* root = engine::SceneFile::Instantiate(tree);
  auto* banner = root->transform().Find("Banner")->sceneObject().GetComponent<URLImage>();
  auto* ground = root->transform().Find("Ground")->sceneObject().GetComponent<URLByteSpriteRender>();
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(ground, nullptr);
  EXPECT_FALSE(banner->fromAB);
  EXPECT_TRUE(ground->fromAB) << "the sprite renderer loads from the bundles by default";
  EXPECT_TRUE(ground->SetOver) << "switched off: over at once";
  EXPECT_EQ(ColourOf(banner), RemoteImage::noColor);
  ASSERT_TRUE(StepWhileNetworking([&] { return banner->SetOver; }));
  EXPECT_EQ(ColourOf(banner), (engine::Color{0.5f, 1, 1, 0.75f}));
  // autoResize took the size of the picture, 12 by 8.
  EXPECT_EQ(banner->tran->sizeDelta, (engine::Vector2{12, 8}));
}

TEST_F(RemoteImages, BundlesGiveTheSpriteTextureOrImageBytes) {
  AddSpriteBundle("icons", {"Icon_1"});
  engine::BundleWriter bytes;
  // Image bytes are stored as a text asset. The lambda is called on the spot to turn the PNG
  // string into the byte vector that Add takes. The components ask for this asset as "Photo",
  // without the suffix.
  bytes.Add("Photo.bytes", engine::AssetType::Text, [] {
    const std::string png = Picture(false, 5, 3);
    return std::vector<std::uint8_t>(png.begin(), png.end());
  }());
  AddBundle("photos", bytes);
  // Follows the writing of the bundles, the order kept by each test here that uses them.
  Start();

  // `size` is the picture expected: 2 by 2 for the fixture's sprite, 5 by 3 for the PNG bytes. The
  // two differ, so the size also shows which bundle answered.
  struct Case {
    Kind kind;
    std::string objectName;
    std::string imageURL;
    engine::Vector2 size;
  };
  // The UI variants load the picture named like their object; the renderer loads imageURL.
  const Case cases[] = {
      {Kind::URLImageOnImage, "Icon_1", "anything", {2, 2}}, {Kind::URLImageOnRaw, "Icon_1", "anything", {2, 2}},
      {Kind::ByteImageOnImage, "Photo", "anything", {5, 3}}, {Kind::ByteImageOnRaw, "Photo", "anything", {5, 3}},
      {Kind::SpriteRender, "Renderer", "Photo", {5, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.kind));
    RemoteImage* component = Make(c.kind, c.objectName);
    component->fromAB = true;
    component->imageURL = c.imageURL;
    component->sceneObject().SetActive(true);
    // No request runs here, but the helper still fits because it waits for the task pool before
    // each check.
    ASSERT_TRUE(StepWhileNetworking([&] { return component->SetOver; }));
    EXPECT_EQ(Shown(component), c.size);
    // The renderer's bundle path leaves its colour alone.
    EXPECT_EQ(ColourOf(component), kTemplateColour);
  }
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  EXPECT_EQ(server_->requestCount(), 0) << "the bundle path asks no server";
}

// With autoResize the rectangle takes the picture's size, with autoFill the screen's, and with
// neither it keeps its 100 by 100.
TEST_F(RemoteImages, SizeRulesAfterThePictureArrives) {
  WriteFile(shipped_ / "banner.png", Picture(false, 12, 8));
  // Gives autoFill a known result of 800 by 600. The resolution is static, so the default is put
  // back at the end for later tests.
  engine::Screen::SetResolution(800, 600);
  struct Case {
    Kind kind;
    bool autoResize, autoFill;
    engine::Vector2 sizeDelta;
  };
  const Case cases[] = {
      {Kind::URLImageOnImage, true, false, {12, 8}},    {Kind::URLImageOnRaw, true, false, {12, 8}},
      {Kind::ByteImageOnImage, true, false, {12, 8}},   {Kind::ByteImageOnRaw, false, true, {800, 600}},
      {Kind::URLImageOnImage, false, true, {800, 600}}, {Kind::ByteImageOnImage, false, false, {100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + (c.autoResize ? " autoResize" : "") + (c.autoFill ? " autoFill" : ""));
    // The cast is not checked at run time, so the table may hold UI kinds alone.
    auto* component = static_cast<UIRemoteImage*>(Make(c.kind, "Banner"));
    component->autoResize = c.autoResize;
    component->autoFill = c.autoFill;
    component->imageURL = "banner.png";
    component->sceneObject().SetActive(true);
    // Switching on leaves the rectangle alone; the size rules wait for the picture.
    EXPECT_EQ(component->tran->sizeDelta, (engine::Vector2{100, 100})) << "unchanged before the picture";
    ASSERT_TRUE(StepWhileNetworking([&] { return component->SetOver; }));
    EXPECT_EQ(component->tran->sizeDelta, c.sizeDelta);
  }
  engine::Screen::SetResolution(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
}

TEST_F(RemoteImages, AMissingOrCorruptPictureLeavesTheComponentAsItWasWithOneErrorLine) {
  // Starts with the first four bytes of a PNG signature and goes on as plain text, so the request
  // succeeds and the failure comes from decoding.
  WriteFile(shipped_ / "corrupt.png", "\x89PNG not really a picture");
  engine::BundleWriter bytes;
  // Found and loaded like any text asset, but its content is no image.
  bytes.AddText("Broken.bytes", "no image here");
  AddBundle("broken", bytes);
  Start();
  // `name` is what ChangeImage is asked for and what the error line has to mention.
  struct Case {
    Kind kind;
    bool fromAB;
    std::string name;
  };
  std::vector<Case> cases;
  for (Kind kind : kAllKinds) {
    cases.push_back({kind, false, "missing.png"});  // a 404
    cases.push_back({kind, false, "corrupt.png"});
    // The URLImage kinds load sprites from bundles, not bytes, so this case does not apply to
    // them. That makes three cases for each of those two kinds and four for each of the other
    // three, 18 in all.
    if (kind != Kind::URLImageOnImage && kind != Kind::URLImageOnRaw) cases.push_back({kind, true, "Broken"});
    cases.push_back({kind, true, "Nothing"});  // not in any bundle
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + " " + c.name + (c.fromAB ? " from bundles" : " shipped"));
    // Each case is allowed one error line, so those of the case before must be gone.
    log.Clear();
    RemoteImage* component = Make(c.kind, "Banner");
    component->fromAB = c.fromAB;
    component->sceneObject().SetActive(true);
    // The name is passed here and not through the object: switched on with fromAB, a UI component
    // would load the picture named like its object, while ChangeImage uses its argument on both
    // paths.
    component->ChangeImage(c.name);
    EXPECT_FALSE(component->SetOver);
    // Waiting for SetOver would run into the time limit, as it stays false after a failure.
    Settle();
    EXPECT_FALSE(component->SetOver);
    EXPECT_EQ(Shown(component), (engine::Vector2{})) << "nothing shown";
    // UI images stay hidden when nothing arrives; the renderer keeps the colour it had.
    EXPECT_EQ(ColourOf(component), c.kind == Kind::SpriteRender ? kTemplateColour : RemoteImage::noColor);
    const auto errors = Errors();
    // Stops the test on any other count, since errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.name), std::string::npos) << errors[0];
  }
}

// A picture that arrives after its component was destroyed is dropped (each load holds a weak
// handle), on both paths.
TEST_F(RemoteImages, APictureArrivingAfterTheComponentIsGoneIsDropped) {
  WriteFile(shipped_ / "banner.png", Picture(false, 4, 4));
  engine::BundleWriter bytes;
  bytes.Add("Photo.bytes", engine::AssetType::Text, [] {
    const std::string png = Picture(false, 4, 4);
    return std::vector<std::uint8_t>(png.begin(), png.end());
  }());
  AddBundle("photos", bytes);
  AddSpriteBundle("icons", {"Icon_1"});
  Start();
  for (Kind kind : kAllKinds) {
    // The URLImage kinds need a sprite asset from the bundles, the others a bytes asset.
    const bool sprite = kind == Kind::URLImageOnImage || kind == Kind::URLImageOnRaw;
    for (bool fromAB : {false, true}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + (fromAB ? " from bundles" : " shipped"));
      RemoteImage* component = Make(kind, "Photo");
      component->fromAB = fromAB;
      component->sceneObject().SetActive(true);
      component->ChangeImage(fromAB ? (sprite ? "Icon_1" : "Photo") : "banner.png");
      // Destroyed before a single frame has run since the load was asked for, so the result is
      // still to come when the component goes.
      engine::DestroyImmediate(&component->sceneObject());
      // Gives the picture time to arrive with nobody left to show it. Any error it causes is
      // caught by the check after the loops.
      Settle();
    }
  }
  // One request for each kind's shipped picture. Destroying the component did not keep its request
  // from reaching the server.
  EXPECT_EQ(server_->requestCount(), 5);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(RemoteImages, SameNameAndSwitchedOffLoadNothing) {
  WriteFile(shipped_ / "banner.png", Picture(false, 4, 4));
  RemoteImage* component = Make(Kind::ByteImageOnRaw, "Banner");
  component->imageURL = "banner.png";
  component->sceneObject().SetActive(true);
  ASSERT_TRUE(StepWhileNetworking([&] { return component->SetOver; }));
  // The baseline: whatever follows must leave the count here.
  const int requests = server_->requestCount();

  component->ChangeImage("banner.png");  // the current name
  // Asking for the current name does not set the component back to loading.
  EXPECT_TRUE(component->SetOver);
  component->sceneObject().SetActive(false);
  component->sceneObject().SetActive(true);  // same imageURL: no reload
  // Gives an unwanted reload time to show up as a request before the count is compared.
  Settle();
  EXPECT_EQ(server_->requestCount(), requests);

  RemoteImage* off = Make(Kind::URLImageOnImage, "Off");
  // The component's own switch, separate from the scene object's active state, which is turned on
  // below.
  off->IsActive = false;
  off->imageURL = "banner.png";
  off->sceneObject().SetActive(true);
  // Over at once although nothing was loaded, so code waiting for SetOver is not held up by a
  // component that is switched off.
  EXPECT_TRUE(off->SetOver);
  EXPECT_EQ(off->curName, "");
  Settle();
  EXPECT_EQ(server_->requestCount(), requests);
  EXPECT_EQ(Shown(off), (engine::Vector2{}));
}

}  // namespace
}  // namespace skiff::test
