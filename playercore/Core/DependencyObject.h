#pragma once
// The upward notification channel: every graph object reports to an IDependency (the facade).
#include "playercore/Core/PlayerTypes.h"

namespace ios_vexo_player {

class CBaseObject {};

class IDependency {
public:
    virtual int Notify(void* sender, unsigned type, unsigned long a, unsigned long b, void* c) = 0;
    // The client's registration of an event; an empty record for an id never registered.
    virtual CallbackData GetCallbackData(int eventId) = 0;

protected:
    virtual ~IDependency() = default;
};

class CDependencyObject : public CBaseObject {
public:
    explicit CDependencyObject(IDependency* owner = nullptr) : m_owner(owner) {}
    virtual ~CDependencyObject() = default;

    // -1 without an owner; -10 when FilterEvent handled it; otherwise the owner's answer.
    virtual int Notify(unsigned type, unsigned long a, unsigned long b, void* c) {
        if (!m_owner) return PLAYER_FAILED;
        if (FilterEvent(type, a, b, c) == PLAYER_HANDLED) return PLAYER_HANDLED;
        return m_owner->Notify(this, type, a, b, c);
    }
    virtual int FilterEvent(unsigned, unsigned long, unsigned long, void*) { return 0; }

    void SetOwner(IDependency* owner) { m_owner = owner; }
    IDependency* Owner() const { return m_owner; }

private:
    IDependency* m_owner;
};

}  // namespace ios_vexo_player
