/*
 * Keeps a surface's texture settings as a table of separately allocated channels, found by a
 * linear search on their numbers. The set's methods look a channel up and forward to it, each with
 * its own answer when the channel is absent. Just two of the setters create a channel, so a
 * mapping, corner or texture surface set before SetTextureCoordinates or SetMapper has made that
 * channel is not stored. Ownership runs downwards: the set deletes its channels, and a channel
 * deletes its surface and mapper copies. Copying duplicates the surfaces but leaves the mapper
 * descriptions behind.
 */
#include "kvtexturechannel.h"

#include <algorithm>
#include <memory>

#include "kvsurface.h"

namespace {

bool IsVertexIndex(int k) { return k >= 0 && k < 4; }

// A copy of s as a surface, or null (s null, or its copy is no surface).
KvSurface* CopySurface(KvSurface const* s) {
  if (!s) return nullptr;
  // The smart pointer deletes the copy if it turns out not to be a surface; it is released only
  // once the cast has succeeded.
  std::unique_ptr<KvObject> copy(s->Copy());
  KvSurface* surface = KvSurface::Cast(copy.get());
  if (surface) copy.release();
  return surface;
}

}  // namespace

// ---- one channel ---------------------------------------------------------------

KvTextureChannel::KvTextureChannel(int channel) : channel_(channel) {}

KvTextureChannel& KvTextureChannel::operator=(const KvTextureChannel& other) {
  if (this == &other) return *this;
  // The copy is made before the old surface is deleted. If the other channel has a surface that
  // cannot be copied, this one ends up with none.
  KvSurface* surface = CopySurface(other.surface_);
  delete surface_;
  surface_ = surface;
  delete mapper_;
  mapper_ = nullptr;
  coordinates_ = other.coordinates_;
  std::copy(std::begin(other.mapping_), std::end(other.mapping_), mapping_);
  // The four corners lie in memory as eight consecutive floats, u before v, so one flat copy moves
  // them all.
  std::copy(&other.vertices_[0][0], &other.vertices_[0][0] + 8, &vertices_[0][0]);
  return *this;
}

KvTextureChannel::~KvTextureChannel() {
  delete surface_;
  delete mapper_;
}

void KvTextureChannel::SetTextureMapping(float m1, float m2, float m3, float m4, float m5) {
  const float values[5] = {m1, m2, m3, m4, m5};
  std::copy(values, values + 5, mapping_);
}

void KvTextureChannel::TextureMapping(float& m1, float& m2, float& m3, float& m4, float& m5) const {
  m1 = mapping_[0];
  m2 = mapping_[1];
  m3 = mapping_[2];
  m4 = mapping_[3];
  m5 = mapping_[4];
}

void KvTextureChannel::GetTextureVertex(int k, float& u, float& v) const {
  if (!IsVertexIndex(k)) return;
  u = vertices_[k][0];
  v = vertices_[k][1];
}

void KvTextureChannel::SetTextureVertex(int k, float u, float v) {
  if (!IsVertexIndex(k)) return;
  vertices_[k][0] = u;
  vertices_[k][1] = v;
}

KvI::errCode KvTextureChannel::SetTextureSurface(KvSurface& s) {
  KvSurface* copy = CopySurface(&s);
  // Leaving before the delete keeps the old texture surface in place when the copy fails.
  if (!copy) return KvI::kFailure;
  delete surface_;
  surface_ = copy;
  return KvI::kSuccess;
}

KvI::errCode KvTextureChannel::ClearTextureSurface() {
  delete surface_;
  surface_ = nullptr;
  return KvI::kSuccess;
}

void KvTextureChannel::SetMapper(UVWMapperDesc const* d) {
  if (!d) return;
  auto* copy = new UVWMapperDesc(*d);
  // Map channel 3 is stored as 2, and GetMapper hands out the stored value. Passing its result
  // back to SetMapper would therefore lower it again, to 1.
  copy->mapChannel = d->mapChannel - 1;
  delete mapper_;
  mapper_ = copy;
}

// ---- the set -------------------------------------------------------------------------

KvTextureChannelSet::KvTextureChannelSet(const KvTextureChannelSet& other) { CopyChannels(other); }

KvTextureChannelSet& KvTextureChannelSet::operator=(const KvTextureChannelSet& other) {
  // Without this test DeleteChannels would destroy the very channels that are about to be copied.
  if (this == &other) return *this;
  DeleteChannels();
  CopyChannels(other);
  return *this;
}

KvTextureChannelSet::~KvTextureChannelSet() { DeleteChannels(); }

void KvTextureChannelSet::CopyChannels(const KvTextureChannelSet& other) {
  channels_.reserve(other.NumTextureChannels());
  for (int i = 0; i < other.NumTextureChannels(); ++i) {
    KvTextureChannel const* source = other.channels_[i];
    // The number has to be given at construction, because the assignment that follows leaves a
    // channel's number alone.
    auto* channel = new KvTextureChannel(source->GetChannel());
    *channel = *source;
    channels_.append(1, &channel);
  }
}

void KvTextureChannelSet::DeleteChannels() {
  for (int i = 0; i < channels_.count(); ++i) delete channels_[i];
  // CopyChannels appends, so the assignment operator relies on the table being emptied here;
  // otherwise the deleted pointers would stay in front of the new ones.
  channels_.free_storage();
}

KvTextureChannel* KvTextureChannelSet::MakeChannel(int ch) {
  // Looking first keeps the numbers unique, which lets GetTextureChannel stop at its first match.
  if (KvTextureChannel* existing = GetTextureChannel(ch)) return existing;
  if (ch < kFirstChannel || ch > kLastChannel) return nullptr;
  // The smart pointer holds the channel until the table has its address, so a throwing append does
  // not leak it; release then passes ownership to the set.
  auto channel = std::make_unique<KvTextureChannel>(ch);
  KvTextureChannel* made = channel.get();
  channels_.append(1, &made);
  channel.release();
  return made;
}

KvTextureChannel* KvTextureChannelSet::GetTextureChannel(int ch) const {
  for (int i = 0; i < channels_.count(); ++i)
    if (channels_[i]->GetChannel() == ch) return channels_[i];
  return nullptr;
}

KvTextureChannel* KvTextureChannelSet::TextureChannel(int i) const {
  return (i >= 0 && i < channels_.count()) ? channels_[i] : nullptr;
}

void KvTextureChannelSet::SetTextureCoordinates(int ch) {
  // MakeChannel gives null for a number outside 0 to 99, and the call then does nothing.
  if (KvTextureChannel* channel = MakeChannel(ch)) channel->SetTextureCoordinates();
}

void KvTextureChannelSet::UnsetTextureCoordinates(int ch) {
  if (KvTextureChannel* channel = GetTextureChannel(ch)) channel->UnsetTextureCoordinates();
}

int KvTextureChannelSet::TextureCoordinates(int ch) const {
  KvTextureChannel const* channel = GetTextureChannel(ch);
  return channel ? channel->TextureCoordinates() : 0;
}

void KvTextureChannelSet::SetTextureMapping(float m1, float m2, float m3, float m4, float m5, int ch) {
  if (KvTextureChannel* channel = GetTextureChannel(ch)) channel->SetTextureMapping(m1, m2, m3, m4, m5);
}

void KvTextureChannelSet::TextureMapping(float& m1, float& m2, float& m3, float& m4, float& m5, int ch) const {
  if (KvTextureChannel const* channel = GetTextureChannel(ch)) return channel->TextureMapping(m1, m2, m3, m4, m5);
  // These values differ from those of a new channel, which are all 0: once the channel exists,
  // callers read zeros until SetTextureMapping is called.
  m1 = m2 = 1.0f;
  m3 = m4 = m5 = 0.0f;
}

void KvTextureChannelSet::GetTextureVertex(int k, float& u, float& v, int ch) const {
  if (KvTextureChannel const* channel = GetTextureChannel(ch)) return channel->GetTextureVertex(k, u, v);
  // The temporary channel is never added to the set, so reading a corner creates nothing.
  KvTextureChannel(ch).GetTextureVertex(k, u, v);  // the default corners
}

void KvTextureChannelSet::SetTextureVertex(int k, float u, float v, int ch) {
  if (KvTextureChannel* channel = GetTextureChannel(ch)) channel->SetTextureVertex(k, u, v);
}

KvSurface* KvTextureChannelSet::TextureSurface(int ch) const {
  KvTextureChannel const* channel = GetTextureChannel(ch);
  return channel ? channel->TextureSurface() : nullptr;
}

KvI::errCode KvTextureChannelSet::SetTextureSurface(KvSurface& s, int ch) {
  KvTextureChannel* channel = GetTextureChannel(ch);
  // An absent channel is a failure here, while ClearTextureSurface reports success for one, as
  // there is nothing to remove.
  return channel ? channel->SetTextureSurface(s) : KvI::kFailure;
}

KvI::errCode KvTextureChannelSet::ClearTextureSurface(int ch) {
  KvTextureChannel* channel = GetTextureChannel(ch);
  return channel ? channel->ClearTextureSurface() : KvI::kSuccess;
}

UVWMapperDesc* KvTextureChannelSet::GetMapper(int ch) const {
  KvTextureChannel const* channel = GetTextureChannel(ch);
  return channel ? channel->GetMapper() : nullptr;
}

void KvTextureChannelSet::SetMapper(UVWMapperDesc const* d, int ch) {
  // Tested before MakeChannel so that a null description does not leave a new, empty channel in
  // the set.
  if (!d) return;
  if (KvTextureChannel* channel = MakeChannel(ch)) channel->SetMapper(d);
}
