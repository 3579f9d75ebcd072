/*
 * Loads a named picture and puts it on a UI graphic or a sprite renderer. OnEnable and ChangeImage
 * note the name in curName and let fromAB choose between the bundle path and the shipped-file
 * path. Results arrive later through OnBytes, OnTexture, OnBundlePicture or OnFetchFailed, and the
 * UI variants end in Finish, which applies the size rules and brings back the colour that Awake
 * took away. Awake has to run before a load, because the loaders return at once while the graphic
 * or renderer is null.
 */
#include "net/RemoteImages.h"

#include "assets/ResourcesMgr.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Reflection.h"
#include "engine/SceneObject.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/SpriteRenderer.h"
#include "files/FileUtility.h"
#include "hotupdate/transfer/WebRequestMgr.h"

namespace skiff {

namespace {

// The rect starts at 0, 0 and spans the full pixel size, so a 256 by 128 texture gives a sprite of
// 256 by 128.
std::shared_ptr<engine::Sprite> WholeSprite(const std::shared_ptr<engine::Texture>& texture) {
  return engine::Sprite::Create(texture, engine::Rect{0, 0, float(texture->width()), float(texture->height())},
                                {0.5f, 0.5f}, texture->name());
}

std::string ShippedAddress(const std::string& name) { return FileUtility::GetAssetFilePath(name, PathType::InitData); }

// Each load holds a weak handle and drops the picture when its component is gone by the time it
// arrives.
template <class T>
engine::Task<> LoadConfigBytes(T* target, std::string name) {
  // The handle is made before the co_await, while target is still valid; afterwards the raw
  // pointer may dangle and only holder.get() may be used. The name is a by-value parameter so that
  // it lives in the coroutine across the wait.
  engine::Ref<T> holder(target);
  auto asset = co_await ResourcesMgr::LoadConfigAsync(name);  // a miss is reported there
  T* alive = holder.get();
  if (alive != nullptr && asset) alive->OnBytes(asset->bytes(), name);
}

template <class T>
void FetchShippedBytes(T* target, const std::string& name) {
  engine::Ref<T> holder(target);
  const std::string address = ShippedAddress(name);
  // Both callbacks hold their own copies of the handle and the address, since they can run after
  // this function has returned and its locals are gone.
  WebRequestMgr::GetBytes(
      address, Callback<std::vector<std::uint8_t>>::FromFunction([holder, address](std::vector<std::uint8_t> bytes) {
        if (T* alive = holder.get()) alive->OnBytes(bytes, address);
      }),
      Callback<>::FromFunction([holder, address] {
        if (T* alive = holder.get()) alive->OnFetchFailed(address);
      }))
      .Forget();
}

}  // namespace

// ----------------------------------------------------------------------------------- shared

void RemoteImage::OnEnable() {
  // An inactive component loads nothing and counts as done at once. curName is left alone, so a
  // later ChangeImage can still load the same name.
  if (!IsActive) {
    SetOver = true;
    return;
  }
  // Switching the object off and on again does not reload a picture already asked for. curName
  // takes imageURL even where BundleNameOnEnable supplies a different name to load, so this
  // comparison is between imageURL values.
  if (imageURL.empty() || imageURL == curName) return;
  curName = imageURL;
  if (fromAB) LoadFromBundles(BundleNameOnEnable());
  else LoadShippedFile(imageURL);
}

void RemoteImage::ChangeImage(const std::string& name) {
  if (name == curName) return;
  SetOver = false;
  // Noted before the load finishes, so a repeated call with the same name is dropped while the
  // first is still under way, and also after it has failed. On the bundle path the given name is
  // loaded as it stands, without BundleNameOnEnable.
  curName = name;
  Load(name);
}

void RemoteImage::Load(const std::string& name) {
  if (fromAB) LoadFromBundles(name);
  else LoadShippedFile(name);
}

std::shared_ptr<engine::Texture> RemoteImage::Decode(std::span<const std::uint8_t> bytes,
                                                     const std::string& source) const {
  std::string error;
  auto decoded = engine::TryDecodeImage(bytes, source, true, &error);
  if (!decoded) LogFailure("cannot decode " + source + ": " + error);
  return decoded;
}

void RemoteImage::LogFailure(const std::string& what) const {
  engine::Log::Error(std::string(typeName_) + " on " + sceneObject().name() + ": " + what);
}

void RemoteImage::OnFetchFailed(const std::string& address) { LogFailure("cannot fetch " + address); }

// -------------------------------------------------------------------------------- UI variants

void UIRemoteImage::Awake() {
  graphic = sceneObject().GetComponent<engine::Graphic>();
  tran = sceneObject().GetComponent<engine::RectTransform>();
  // The colour has to be saved before it is overwritten; in the reverse order Finish would restore
  // the transparent one and the picture would stay invisible.
  if (graphic != nullptr) {
    srcColor = graphic->color;
    graphic->color = noColor;  // nothing shows until a picture is applied
  }
}

std::string UIRemoteImage::BundleNameOnEnable() const { return sceneObject().name(); }

// A null graphic fails both casts and gives false, so callers need no check of their own.
bool UIRemoteImage::ShowTexture(const std::shared_ptr<engine::Texture>& texture) {
  if (auto* raw = dynamic_cast<engine::RawImage*>(graphic)) {
    raw->SetTexture(texture);
    return true;
  }
  if (auto* image = dynamic_cast<engine::Image*>(graphic)) {
    image->sprite = WholeSprite(texture);
    return true;
  }
  return false;
}

void UIRemoteImage::Finish() {
  // Without a texture or a rect the size rules are skipped, but the colour and SetOver below are
  // still set.
  if (graphic != nullptr && graphic->mainTexture() != nullptr && tran != nullptr) {
    if (autoResize) {
      engine::Vector2 native;
      if (auto* raw = dynamic_cast<engine::RawImage*>(graphic)) {
        // The size is that of the part shown: a texture 512 wide with a uvRect width of 0.5 gives
        // 256.
        native = {raw->texture()->width() * raw->uvRect.width, raw->texture()->height() * raw->uvRect.height};
      } else if (auto* image = dynamic_cast<engine::Image*>(graphic); image != nullptr && image->sprite) {
        // Sprite pixels are divided by the image's pixels per unit, so a rect 200 wide at 2 pixels
        // per unit becomes 100.
        const float ppu = image->pixelsPerUnit();
        native = {image->sprite->rect().width / ppu, image->sprite->rect().height / ppu};
      }
      tran->anchorMax = tran->anchorMin;  // the size is then the size delta alone
      tran->sizeDelta = native;
    }
    // Comes second, so with both flags set the screen size replaces the native size, while the
    // anchors stay collapsed.
    if (autoFill) tran->sizeDelta = {float(engine::Screen::width()), float(engine::Screen::height())};
  }
  if (graphic != nullptr) graphic->color = srcColor;
  SetOver = true;
}

void UIRemoteImage::OnTexture(const std::shared_ptr<engine::Texture>& texture) {
  ShowTexture(texture);
  Finish();
}

// --------------------------------------------------------------------------------- URLImage

namespace {

engine::Task<> SetFromBundles(URLImage* target, std::string name) {
  engine::Ref<URLImage> holder(target);
  // The kind of graphic is settled before the wait, while target is valid. Any other kind ends the
  // task without OnBundlePicture, so its colour stays held back.
  if (auto* image = dynamic_cast<engine::Image*>(target->graphic)) {
    co_await ResourcesMgr::SetSprite(image, name, nullptr);
  } else if (auto* raw = dynamic_cast<engine::RawImage*>(target->graphic)) {
    co_await ResourcesMgr::SetTexture(raw, name);
  } else {
    co_return;
  }
  if (URLImage* alive = holder.get()) alive->OnBundlePicture();
}

}  // namespace

void URLImage::LoadFromBundles(const std::string& name) {
  if (graphic == nullptr) return;
  SetFromBundles(this, name).Forget();
}

// The facade reports a name it cannot resolve and leaves the graphic without a picture; the
// colour comes back only when something is shown.
void URLImage::OnBundlePicture() {
  if (graphic->mainTexture() == nullptr) return;
  Finish();
}

void URLImage::LoadShippedFile(const std::string& name) {
  if (name.empty() || graphic == nullptr) return;
  engine::Ref<URLImage> holder(this);
  const std::string address = ShippedAddress(name);
  WebRequestMgr::GetTexture(
      address,
      Callback<std::shared_ptr<engine::Texture>>::FromFunction([holder](std::shared_ptr<engine::Texture> texture) {
        // The texture is tested as well as the component, because ShowTexture may pass it to
        // WholeSprite, which reads its size and name without a check.
        if (URLImage* alive = holder.get(); alive && texture) alive->OnTexture(texture);
      }),
      Callback<>::FromFunction([holder, address] {
        if (URLImage* alive = holder.get()) alive->OnFetchFailed(address);
      }))
      .Forget();
}

// ----------------------------------------------------------------------------- URLByteImage

void URLByteImage::LoadFromBundles(const std::string& name) {
  if (graphic == nullptr) return;
  LoadConfigBytes(this, name).Forget();
}

void URLByteImage::LoadShippedFile(const std::string& name) {
  if (name.empty() || graphic == nullptr) return;
  FetchShippedBytes(this, name);
}

void URLByteImage::OnBytes(std::span<const std::uint8_t> bytes, const std::string& source) {
  auto decoded = Decode(bytes, source);
  if (!decoded) return;
  // Replaced only after a successful decode, so bytes that are no image leave the earlier texture
  // in place.
  texture = decoded;
  if (!ShowTexture(texture)) return;
  Finish();
}

// ---------------------------------------------------------------------- URLByteSpriteRender

void URLByteSpriteRender::Awake() { spriteRenderer = sceneObject().GetComponent<engine::SpriteRenderer>(); }

void URLByteSpriteRender::LoadFromBundles(const std::string& name) {
  if (spriteRenderer == nullptr) return;
  LoadConfigBytes(this, name).Forget();
}

void URLByteSpriteRender::LoadShippedFile(const std::string& name) {
  if (name.empty() || spriteRenderer == nullptr) return;
  FetchShippedBytes(this, name);
}

void URLByteSpriteRender::OnBytes(std::span<const std::uint8_t> bytes, const std::string& source) {
  auto decoded = Decode(bytes, source);
  if (!decoded) return;
  texture = decoded;
  // Needs no null check for results of the two loaders above, since they start nothing without a
  // renderer.
  spriteRenderer->sprite = WholeSprite(texture);
  if (!fromAB) spriteRenderer->color = srcColor;  // the bundle path leaves the colour alone
  SetOver = true;
}

// ----------------------------------------------------------------------------- registration

namespace {

template <class T>
engine::ComponentRegistry::Builder<T> RegisterRemote(const char* name) {
  // Members of the bases, seen as members of T (the builder wants T's member pointers).
  std::string T::*imageURL = &T::imageURL;
  bool T::*fromAB = &T::fromAB;
  bool T::*isActive = &T::IsActive;
  auto builder = engine::ComponentRegistry::Register<T>(name);
  builder.Field("imageURL", imageURL).Field("fromAB", fromAB).Field("IsActive", isActive);
  // The two size flags exist only in UIRemoteImage. The constexpr test discards this branch for
  // URLByteSpriteRender, where naming them would not compile.
  if constexpr (std::is_base_of_v<UIRemoteImage, T>) {
    bool T::*autoResize = &T::autoResize;
    bool T::*autoFill = &T::autoFill;
    builder.Field("autoResize", autoResize).Field("autoFill", autoFill);
  }
  return builder;
}

}  // namespace

void RegisterRemoteImageComponents() {
  RegisterRemote<URLImage>("URLImage");
  // The returned builder already holds the shared fields, so a type adds just its own here.
  RegisterRemote<URLByteImage>("URLByteImage")
      .Field("width", &URLByteImage::width)
      .Field("height", &URLByteImage::height);
  RegisterRemote<URLByteSpriteRender>("URLByteSpriteRender");
}

}  // namespace skiff
