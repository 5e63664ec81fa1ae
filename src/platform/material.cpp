// Materials: creation, copies and named parameters.
#include "platform/material.h"

#include <algorithm>

#include "platform/scene.h"

namespace plat {

namespace {
// Linear search; the first match wins. The pointer leads into the list itself, so it holds only
// until the next emplace_back. Callers spell out V and T so that one body serves const and mutable
// lists.
template <class V, class T>
T* FindIn(V& list, const std::string& name) {
    for (auto& [n, v] : list)
        if (n == name) return &v;
    return nullptr;
}
}  // namespace

Material::Material() : id_(NextObjectId()) {}

std::shared_ptr<Material> Material::Create(std::shared_ptr<Shader> s) {
    auto m = std::make_shared<Material>();
    // s is moved from here, so the next line must take the name from m->shader.
    m->shader = s ? std::move(s) : Shader::Lit();
    m->name = m->shader ? m->shader->name() : std::string();
    return m;
}

// Copying is done field by field because the copy constructor is deleted, and id_ keeps the fresh
// value from the constructor. A field added to the class must be added here too, or copies fall
// back to its default. Shader and textures stay shared through their pointers, while colour and
// parameter lists become separate.
std::shared_ptr<Material> Material::Copy(const Material& from) {
    auto m = std::make_shared<Material>();
    m->name = from.name;
    m->shader = from.shader;
    m->color = from.color;
    m->mainTexture = from.mainTexture;
    m->mainTextureScale = from.mainTextureScale;
    m->mainTextureOffset = from.mainTextureOffset;
    m->blend = from.blend;
    m->doubleSided = from.doubleSided;
    m->renderQueue = from.renderQueue;
    m->fontAtlas = from.fontAtlas;
    m->tintable = from.tintable;
    m->floats_ = from.floats_;
    m->vectors_ = from.vectors_;
    m->textures_ = from.textures_;
    return m;
}

std::shared_ptr<Material> Material::Default() {
    // Built on the first call and then handed to every caller, so a change made through one
    // pointer shows everywhere this material is used.
    static const std::shared_ptr<Material> m = [] {
        auto d = Create(Shader::Lit());
        d->name = "Default-Material";
        return d;
    }();
    return m;
}

void Material::SetFloat(const std::string& n, float v) {
    if (auto* f = FindIn<decltype(floats_), float>(floats_, n))
        *f = v;
    else
        floats_.emplace_back(n, v);
}

float Material::GetFloat(const std::string& n, float fallback) const {
    auto* f = FindIn<const decltype(floats_), const float>(floats_, n);
    return f ? *f : fallback;
}

void Material::SetVector(const std::string& n, const glm::vec4& v) {
    // The name is diverted to the field and never enters vectors_, so the two cannot disagree;
    // vectors() therefore does not list it.
    if (n == "_Color") {
        color = v;
        return;
    }
    if (auto* f = FindIn<decltype(vectors_), glm::vec4>(vectors_, n))
        *f = v;
    else
        vectors_.emplace_back(n, v);
}

glm::vec4 Material::GetVector(const std::string& n, const glm::vec4& fallback) const {
    if (n == "_Color") return color;
    auto* f = FindIn<const decltype(vectors_), const glm::vec4>(vectors_, n);
    return f ? *f : fallback;
}

void Material::SetColor(const std::string& n, const glm::vec4& c) {
    SetVector(n, c);
}
glm::vec4 Material::GetColor(const std::string& n) const {
    // An unset name reads as (0, 0, 0, 0), transparent black rather than white.
    return GetVector(n, glm::vec4(0));
}

void Material::SetTexture(const std::string& n, TexturePtr t) {
    if (n == "_MainTex") {
        mainTexture = std::move(t);
        return;
    }
    // A null texture is stored as an entry too: HasProperty then says true while GetTexture
    // returns null.
    if (auto* f = FindIn<decltype(textures_), TexturePtr>(textures_, n))
        *f = std::move(t);
    else
        textures_.emplace_back(n, std::move(t));
}

TexturePtr Material::GetTexture(const std::string& n) const {
    if (n == "_MainTex") return mainTexture;
    auto* f = FindIn<const decltype(textures_), const TexturePtr>(textures_, n);
    return f ? *f : nullptr;
}

bool Material::HasProperty(const std::string& n) const {
    if (n == "_Color" || n == "_MainTex") return true;
    // A generic lambda, since the three lists hold different value types. One name may sit in
    // several lists at once, each with its own value.
    auto has = [&](auto& list) {
        return std::any_of(list.begin(), list.end(), [&](auto& p) { return p.first == n; });
    };
    return has(floats_) || has(vectors_) || has(textures_);
}

}  // namespace plat
