// Components that show a picture fetched by name when they are switched on (or on ChangeImage):
// either an asset of the bundles, through the resources facade, or a file of the shipped data,
// read with a web request on its address (how shipped files are read where they sit inside the
// application package).
//
// URLImage puts a sprite or texture on the UI image or raw image of its object; URLByteImage and
// URLByteSpriteRender decode encoded image bytes (PNG or JPEG; a text asset, or the fetched
// file) into a texture of their own, shown by the UI graphic or by the sprite renderer. The UI
// variants hide their graphic (transparent) from creation until a picture is applied, then give
// it back the colour it had.
//
// Loads are not cancelled: the one that finishes last wins. A load outlives its component
// safely (it holds a weak handle). A picture that cannot be had leaves the component as it was,
// with one error line naming the component, its object and the name or address.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Task.h"
#include "engine/texture/Texture.h"

namespace skiff::engine {
class Graphic;
class RectTransform;
class SpriteRenderer;
}  // namespace skiff::engine

namespace skiff {

// What the three share: the fields of the template, switch-on and ChangeImage.
class RemoteImage : public engine::Component {
 public:
  static inline const engine::Color noColor{0, 0, 0, 0};

  std::string imageURL;
  bool fromAB = false;
  bool IsActive = true;
  bool SetOver = false;
  std::string curName;
  engine::Color srcColor{1, 1, 1, 1};

  void OnEnable() override;
  void ChangeImage(const std::string& name);

  // Where the loads land (main thread).
  void OnFetchFailed(const std::string& address);

 protected:
  RemoteImage(const char* typeName, bool fromBundlesByDefault) : fromAB(fromBundlesByDefault), typeName_(typeName) {}
  // The name the bundle path loads for imageURL at switch-on.
  virtual std::string BundleNameOnEnable() const { return imageURL; }
  virtual void LoadFromBundles(const std::string& name) = 0;
  virtual void LoadShippedFile(const std::string& name) = 0;
  // Decodes encoded image bytes into a new texture; nullptr (and one error line) when they are not
  // an image.
  std::shared_ptr<engine::Texture> Decode(std::span<const std::uint8_t> bytes, const std::string& source) const;
  void LogFailure(const std::string& what) const;
  void Load(const std::string& name);

 private:
  const char* typeName_;
};

// The UI variants: the graphic and rect of their object, the size rules, the colour held back.
class UIRemoteImage : public RemoteImage {
 public:
  engine::Graphic* graphic = nullptr;
  engine::RectTransform* tran = nullptr;
  bool autoResize = false;
  bool autoFill = false;

  void Awake() override;
  void OnTexture(const std::shared_ptr<engine::Texture>& texture);

 protected:
  using RemoteImage::RemoteImage;
  // The bundle path loads the picture named like the object.
  std::string BundleNameOnEnable() const override;
  // Puts the texture on a raw image, or a sprite over all of it on an image; false for any other
  // graphic.
  bool ShowTexture(const std::shared_ptr<engine::Texture>& texture);
  // The size rules, the colour back, SetOver.
  void Finish();
};

class URLImage : public UIRemoteImage {
 public:
  URLImage() : UIRemoteImage("URLImage", false) {}
  void OnBundlePicture();

 private:
  void LoadFromBundles(const std::string& name) override;
  void LoadShippedFile(const std::string& name) override;
};

class URLByteImage : public UIRemoteImage {
 public:
  URLByteImage() : UIRemoteImage("URLByteImage", false) {}
  // For the Lua code; the component does not read them.
  int width = 1920;
  int height = 1080;
  std::shared_ptr<engine::Texture> texture;

  void OnBytes(std::span<const std::uint8_t> bytes, const std::string& source);

 private:
  void LoadFromBundles(const std::string& name) override;
  void LoadShippedFile(const std::string& name) override;
};

class URLByteSpriteRender : public RemoteImage {
 public:
  URLByteSpriteRender() : RemoteImage("URLByteSpriteRender", true) {}
  engine::SpriteRenderer* spriteRenderer = nullptr;
  std::shared_ptr<engine::Texture> texture;

  void Awake() override;
  // A sprite over the whole decoded texture on the renderer; bytes that are no image change
  // nothing.
  void OnBytes(std::span<const std::uint8_t> bytes, const std::string& source);

 private:
  void LoadFromBundles(const std::string& name) override;
  void LoadShippedFile(const std::string& name) override;
};

// Registers the three for templates.
void RegisterRemoteImageComponents();

}  // namespace skiff
