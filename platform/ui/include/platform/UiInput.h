#pragma once
// Pointer and keyboard input for a scene. Positions are canvas units (y upward).
//
// A press hit-tests the tree: the top-most shown node under the pointer whose rectangle
// holds it and that carries a raycast-target graphic or a pointer target wins; the press goes
// to the first pointer target on it or above it that accepts input. A FadeGroup with
// blocksRaycasts off lets pointers through its subtree; with interactable off its targets
// ignore them. Keys are bound to named operations.

#include "platform/Handle.h"
#include "platform/Math.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

class Scene;
class Node;
class PointerTarget;
class Component;

class UiInput {
public:
    explicit UiInput(Scene& scene) : m_scene(scene) {}

    void PointerDown(Vec2 canvas, int pointer = 0);
    void PointerMove(Vec2 canvas, int pointer = 0);
    void PointerUp(Vec2 canvas, int pointer = 0);
    // Mouse wheel: positive steps scroll up (towards the top of the content). True when a
    // scroll view under the pointer took it.
    bool Wheel(Vec2 canvas, float steps);

    // Key names are lower case ("space", "a", "f1", "escape", "return").
    // Request(operation) on the node when the key goes down; the whole scene when node is null.
    void BindKey(std::string key, Node* node, std::string operation);
    void BindKey(std::string key, std::function<void()> action);
    // A key of the application rather than of a screen (the window's full-screen key): it
    // stays when UnbindAllKeys clears the screen's keys.
    void BindAppKey(std::string key, std::function<void()> action);
    void UnbindKey(const std::string& key);
    // Every binding of the screen goes (a screen is replaced by another); BindAppKey's stay.
    void UnbindAllKeys();
    // True when a binding ran.
    bool KeyDown(const std::string& key);

    // The top-most node hit at a canvas point (nullptr when none), for tests and tools.
    Node* HitTest(Vec2 canvas) const;

private:
    struct Binding {
        Handle<Node> node;
        bool wholeScene = false;
        std::string operation;
        std::function<void()> action;
        bool app = false;
    };
    struct Press {
        Handle<Component> owner;
        PointerTarget* target = nullptr;
    };
    PointerTarget* TargetFor(Node* hit, Component** owner) const;
    Scene& m_scene;
    std::map<int, Press> m_presses;
    std::multimap<std::string, Binding> m_bindings;
    Handle<Component> m_hoverOwner;
    PointerTarget* m_hover = nullptr;
};

} // namespace platform
