// The look of every ship: models and the own hull, paint, flags and the name labels; and the flags
// of harbours and forts.
//
//   ModelFor, FitMyHull, DressMyShip, ShownPaint ..... models and the own ship
//   DressShip, LabelText, LabelColor, PaintShip ...... the other ships
//   Tinted, Livery, Dressed, OriginOf ................ material copies
//   HasFlag, PartOfMaterial, FlagOf, SailOf .......... lookups
//   RaiseFlags, Dress ................................ harbours and forts
#include <algorithm>
#include <cmath>

#include "client/sea_client.h"
#include "platform/components.h"
#include "platform/log.h"
#include "platform/model.h"
#include "ships/flags.h"
#include "ships/paint.h"
#include "ships/ship_lod.h"
#include "world/world_builder.h"

// Chooses models and dresses them by swapping materials, according to nation, paint scheme,
// alliance and sinking. DressMyShip and DressShip first compare with what was last shown, then
// hand over to PaintShip, which picks a material for each slot by its name. Tinted, Livery and
// Dressed make those materials as copies shared through caches in look, and record each copy's
// template in madeFrom, so that repainting starts from the model's own material. Harbour and fort
// flags take a shorter path through RaiseFlags and Dress, using the same flag copies.
const std::array<std::string, 6> SeaClient::ModelNames = {"Sloop",   "Brig",  "Frigate",
                                                          "Galleon", "Fluyt", "ShipOfTheLine"};
// Indexed by nation number; row 0 also stands in for numbers outside the table.
const std::array<std::string, 8> SeaClient::NationFlags = {"flag_neutral",  "flag_spain",   "flag_england",
                                                           "flag_france",   "flag_holland", "flag_pirate",
                                                           "flag_portugal", "flag_trade"};
// The index is the part number passed to Paint::At and compared with Paint::Sail, so the order
// must agree with the parts in Paint.
const std::array<std::string, 6> SeaClient::PaintMats = {"Hull", "Deck", "Port", "Trim", "Mast", "Sail"};

// Both loaders are replaceable, and an empty one is allowed: callers then go on as if the asset
// were missing.
std::function<const plat::GameObject*(const std::string&)> SeaClient::LoadModel = plat::Models::Load;
std::function<plat::TexturePtr(const std::string&)> SeaClient::LoadTexture = plat::Texture::Load;

namespace {

const glm::vec4 kAllyColor{0.45f, 0.95f, 0.5f, 1};
constexpr float kSinkingShade = 0.45f;

// A name shorter than the prefix simply doesn't match, as substr cuts at the end of the text.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A colour component as a byte of a cache key: halves to even, kept within the byte.
uint64_t Byte(float c) {
    // Clamped before the cast, because converting a negative float to an unsigned type is
    // undefined. A component of 0.45 gives 114.75, hence 115.
    return static_cast<uint64_t>(std::clamp(std::nearbyint(c * 255.f), 0.f, 255.f));
}

uint64_t IdBits(int id) {
    // Going through 32 bits keeps a negative id from filling the upper half of the key with ones.
    return static_cast<uint64_t>(static_cast<uint32_t>(id));
}

}  // namespace

// ---- models and the own ship ---------------------------------------------------------------------

const plat::GameObject* SeaClient::ModelFor(int cls) {
    const int c = std::clamp(cls, 0, static_cast<int>(ModelNames.size()) - 1);
    auto it = look.models.find(c);
    if (it == look.models.end()) {
        const std::string& name = ModelNames[static_cast<size_t>(c)];
        const plat::GameObject* model = LoadModel ? LoadModel("Ships/" + name) : nullptr;
        if (!model) plat::log::Warn("Нет модели Ships/" + name + " — беру коробку");
        if (model) ShipLod::Apply(*model);         // before any draw: the arrays are still there
        it = look.models.emplace(c, model).first;  // a missing model is tried once
    }
    return it->second ? it->second : look.boxModel;
}

// Can be called repeatedly: the hull is rebuilt only when the ship class has changed, though
// StripOldControl runs each time.
void SeaClient::FitMyHull() {
    StripOldControl();
    plat::GameObject* ship = config.myShip;
    if (!ship || look.myHullCls == own.myClass) return;
    // Noted before loading, so a class that yields no model isn't tried again on every call.
    look.myHullCls = own.myClass;
    plat::Scene::Destroy(look.myHull);
    // Cleared at once, so that DressMyShip doesn't touch the destroyed hull when no new one
    // follows.
    look.myHull = nullptr;
    const plat::GameObject* model = ModelFor(own.myClass);
    if (!model) return;
    look.myHull = plat::Instantiate(*model, ship);
    look.myHull->name = "Корпус";
    look.myHull->transform.SetLocalPosition(glm::vec3(0));
    look.myHull->transform.SetLocalRotation(glm::quat(1, 0, 0, 0));
    // Hidden only now that a model stands in its place; without one the placeholder remains
    // visible.
    if (auto* placeholder = ship->GetComponent<plat::MeshRenderer>()) placeholder->enabled = false;
    // The new hull wears the model's own materials, while nation and paint may be unchanged; a
    // nation outside the table forces DressMyShip past its comparison.
    look.dressedNation = -1;
    DressMyShip();
}

const std::string& SeaClient::ShownPaint() const {
    // The scheme being edited shows on the own ship before it is paid for.
    return portDeck.portTab == TabPaint ? own.paintDraft : own.myPaint;
}

void SeaClient::DressMyShip() {
    if (!look.myHull) return;
    const auto it = shipsState.shipNames.find(own.myId);
    // Until the names entry arrives the ship counts as nation 0; the next call after it arrives
    // sees the difference and repaints.
    const int nation = it != shipsState.shipNames.end() ? it->second.nation : 0;
    const std::string& paint = ShownPaint();
    if (nation == look.dressedNation && paint == look.dressedPaint) return;
    look.dressedNation = nation;
    look.dressedPaint = paint;
    // A temporary view around the hull's renderers lets PaintShip serve the own ship too. The
    // renderers are shared, so the changes last beyond the view.
    ShipView hull;
    look.myHull->GetComponentsInChildren(hull.renderers, true);
    hull.hasFlag = HasFlag(hull.renderers);
    PaintShip(hull, NationColor(nation), nation, paint);
}

// ---- the other ships -----------------------------------------------------------------------------

void SeaClient::DressShip(uint32_t id, ShipView& v, uint8_t flags) {
    // The pointer is kept in the view, so the entry must stay in place for as long as the view
    // uses it. While there is none, the lookup is repeated on each call.
    if (!v.names) {
        const auto it = shipsState.shipNames.find(id);
        if (it != shipsState.shipNames.end()) v.names = &it->second;
    }
    const NameInfo* info = v.names;
    // Redressed only when the names entry changes or the ship turns ally or starts sinking.
    const int key =
        (info ? info->rev * 4 : 0) | ((flags & FlagAlly) ? 1 : 0) | ((flags & FlagSinking) ? 2 : 0);
    // The two low bits hold the flags and the revision sits above them: revision 3 on a sinking
    // ally gives 12 + 1 + 2 = 15.
    if (key == v.shownRev) return;
    v.shownRev = key;
    const glm::vec4 c = LabelColor(info, flags);
    // A view without a label is still painted.
    if (v.text) {
        v.text->text = LabelText(info);
        v.text->color = c;
    }
    PaintShip(v, c, info ? info->nation : 0, info ? std::string_view(info->paint) : std::string_view());
}

// Gives "[TAG] nick" with the role on a second line; an empty tag or role leaves out its piece,
// brackets and line break included.
std::string SeaClient::LabelText(const NameInfo* info) {
    if (!info) return {};
    std::string s;
    if (!info->tag.empty()) s += "[" + info->tag + "] ";
    s += info->nick;
    const std::string role = RoleName(info->role);
    if (!role.empty()) s += "\n" + role;
    return s;
}

glm::vec4 SeaClient::LabelColor(const NameInfo* info, uint8_t flags) {
    glm::vec4 c = (flags & FlagAlly) ? kAllyColor : NationColor(info ? info->nation : 0);
    // Applied over either base colour: the ally green of 0.95 becomes about 0.43, and alpha 1
    // becomes 0.45.
    if (flags & FlagSinking) c *= kSinkingShade;  // alpha too: a sinking ship fades
    return c;
}

// A model with a flag material is dressed by material names: flags take the nation's texture,
// known parts take the livery. Any other model only has its first slot tinted with c.
void SeaClient::PaintShip(ShipView& v, const glm::vec4& c, int nation, std::string_view livery) {
    if (v.renderers.empty()) return;
    const plat::TexturePtr flag = FlagOf(nation);
    const int pattern = Paint::PatternOf(livery);
    // Without a pattern, or with its texture missing, the sail has no texture of its own and
    // follows the colour rule like other parts.
    const plat::TexturePtr sail = pattern > 0 ? SailOf(pattern) : nullptr;
    for (plat::MeshRenderer* r : v.renderers) {
        if (!r || r->materials.empty()) continue;
        // The shared list is edited in place: the part draws the new slots at once.
        for (size_t slot = 0; slot < r->materials.size(); ++slot) {
            const plat::MaterialPtr m = r->materials[slot];
            if (!m) continue;
            const std::string& name = m->name;  // copies keep their template's name
            // Stays as it is unless a rule below applies, which leaves the later slots of an
            // old-style model alone.
            plat::MaterialPtr next = m;
            if (flag && v.hasFlag && StartsWith(name, "Flag")) {
                next = Dressed(flag, m);
            } else if (v.hasFlag) {
                const int part = PartOfMaterial(name);
                // Names outside the part list keep their material. Flag slots end up here as well
                // when the flag texture couldn't be loaded.
                if (part < 0) continue;
                const int k = Paint::At(livery, part);
                const plat::TexturePtr t = part == Paint::Sail ? sail : nullptr;
                // An unpainted part goes back to the model's own material.
                next = (k != 0 || t) ? Livery(k, t, m) : OriginOf(m);
            } else if (slot == 0) {
                next = Tinted(c, m);  // an old-style model: the first material takes the colour
            }
            if (next != m) r->materials[slot] = next;
        }
    }
}

// ---- material copies -----------------------------------------------------------------------------
//
// A copy and its template are tintable: ships that differ only in paint colour draw a part of their
// model in one instanced call, each in its own colour.

const plat::MaterialPtr& SeaClient::OriginOf(const plat::MaterialPtr& m) const {
    // One lookup is enough, as the makers of copies record the origin itself and never another
    // copy. A material that isn't a copy is its own origin, so the result may refer to the
    // argument and must not outlive it.
    const auto it = look.madeFrom.find(m->id());
    return it != look.madeFrom.end() ? it->second : m;
}

plat::MaterialPtr SeaClient::Tinted(const glm::vec4& c, const plat::MaterialPtr& tmpl) {
    const plat::MaterialPtr& from = OriginOf(tmpl);
    const uint64_t key = (Byte(c.r) << 16 | Byte(c.g) << 8 | Byte(c.b)) ^ (IdBits(from->id()) << 24);
    plat::MaterialPtr& slot = look.hullMats[key];
    if (!slot) {
        from->tintable = true;
        slot = plat::Material::Copy(*from);
        slot->name = from->name;
        slot->color = c;
        look.madeFrom[slot->id()] = from;
    }
    return slot;
}

plat::MaterialPtr SeaClient::Livery(int color, const plat::TexturePtr& tex, const plat::MaterialPtr& tmpl) {
    const plat::MaterialPtr& from = OriginOf(tmpl);
    const uint64_t key = (IdBits(from->id()) << 24) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(color)) << 16) ^
                         (tex ? IdBits(tex->id()) & 0xffff : 0);
    plat::MaterialPtr& slot = look.liveryMats[key];
    if (!slot) {
        from->tintable = true;
        slot = plat::Material::Copy(*from);
        slot->name = from->name;
        if (color > 0 && color <= Paint::Colors)
            slot->color = glm::vec4(Paint::ColorRgb[static_cast<size_t>(color - 1)], 1);
        if (tex) slot->mainTexture = tex;
        look.madeFrom[slot->id()] = from;
    }
    return slot;
}

plat::MaterialPtr SeaClient::Dressed(const plat::TexturePtr& flag, const plat::MaterialPtr& tmpl) {
    const plat::MaterialPtr& from = OriginOf(tmpl);
    const uint64_t key = IdBits(flag->id()) ^ (IdBits(from->id()) << 24);
    plat::MaterialPtr& slot = look.flagMats[key];
    if (!slot) {
        from->tintable = true;
        slot = plat::Material::Copy(*from);
        slot->name = from->name;
        slot->color = glm::vec4(1);
        slot->mainTexture = flag;
        look.madeFrom[slot->id()] = from;
    }
    return slot;
}

// ---- lookups -------------------------------------------------------------------------------------

bool SeaClient::HasFlag(const std::vector<plat::MeshRenderer*>& rs) {
    // A single flag material is enough to have PaintShip treat the whole model as one with named
    // parts.
    for (const plat::MeshRenderer* r : rs)
        if (r)
            for (const plat::MaterialPtr& m : r->materials)
                if (m && StartsWith(m->name, "Flag")) return true;
    return false;
}

// The first matching prefix wins, so a name like "Deck_2" counts as part 1; -1 means the material
// isn't paintable.
int SeaClient::PartOfMaterial(std::string_view name) {
    for (size_t i = 0; i < PaintMats.size(); ++i)
        if (StartsWith(name, PaintMats[i])) return static_cast<int>(i);
    return -1;
}

plat::TexturePtr SeaClient::FlagOf(int nation) {
    // Cached by the flag shown, not the nation sent: any number a names record carries is one of
    // eight flags, so the cache cannot grow with them.
    const bool known = nation >= 0 && nation < static_cast<int>(NationFlags.size());
    const int index = known ? nation : 0;
    const auto it = look.flagTex.find(index);
    if (it != look.flagTex.end()) return it->second;
    const std::string& name = NationFlags[static_cast<size_t>(index)];
    plat::TexturePtr tex = LoadTexture ? LoadTexture("Ships/" + name) : nullptr;
    look.flagTex.emplace(index, tex);  // a missing texture is tried once
    return tex;
}

plat::TexturePtr SeaClient::SailOf(int pattern) {
    const auto it = look.sailTex.find(pattern);
    if (it != look.sailTex.end()) return it->second;
    plat::TexturePtr tex = LoadTexture ? LoadTexture("Ships/" + Paint::SailTexture(pattern)) : nullptr;
    // A failed load is stored as null too and isn't repeated.
    look.sailTex.emplace(pattern, tex);
    return tex;
}

// ---- harbours and forts --------------------------------------------------------------------------

void SeaClient::RaiseFlags() {
    // Later sources override earlier ones: nation 0, then the world's own table, then the fort's
    // record in recv, where a nonzero ownerBh means the pirate flag whatever nation the record
    // names.
    const auto nationOf = [this](int portId) {
        const auto n = WorldBuilder::FlagNation.find(portId);
        int nation = n != WorldBuilder::FlagNation.end() ? n->second : 0;
        const auto f = recv.forts.find(portId);
        if (f != recv.forts.end()) nation = f->second.ownerBh != 0 ? Flags::Pirates : f->second.nation;
        return nation;
    };
    for (const auto& [portId, root] : WorldBuilder::Flags)
        if (root) Dress(root, nationOf(portId));
    // A fort model's own flag flies the same colours as the port's pole.
    for (const auto& [portId, spot] : WorldBuilder::fortSpots)
        if (spot.model) Dress(spot.model, nationOf(portId));
}

void SeaClient::Dress(plat::GameObject* root, int nation) {
    if (!root) return;
    const plat::TexturePtr flag = FlagOf(nation);
    // With no texture the flags already flying are left as they are.
    if (!flag) return;
    std::vector<plat::MeshRenderer*> rs;
    root->GetComponentsInChildren(rs, true);
    // The materials are replaced through references into each renderer's list. Slots that already
    // show this flag are skipped, so raising the same flags again changes nothing.
    for (plat::MeshRenderer* r : rs)
        for (plat::MaterialPtr& m : r->materials)
            if (m && StartsWith(m->name, "Flag") && m->mainTexture != flag) m = Dressed(flag, m);
}
