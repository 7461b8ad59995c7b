/*
 * Steps a simulated axis through one time step in whatever Motion state the last command chose.
 * goTo, runAt, brake, stopNow and home only set targets and the state. tick then moves position
 * and velocity, ramping by accelSteps per second, and drops to Idle once a target is reached or
 * the speed falls to v_min. Registers become microsteps per second through units::SpeedStep and
 * units::AccelStep.
 */
#include "motion/SimMotor.h"

#include "motion/Units.h"

#include <algorithm>
#include <cmath>

namespace kv512::motion {

namespace {
double sign(double v) { return v < 0 ? -1.0 : 1.0; }
}

double SimMotor::vminSteps() const { return std::max(vmin, 0) * units::SpeedStep; }
// A vmax below vmin is lifted to vmin. Each helper has a floor, so amax 0 still ramps by one
// AccelStep and vmax never falls below one SpeedStep.
double SimMotor::vmaxSteps() const { return std::max(std::max(vmax, vmin), 1) * units::SpeedStep; }
double SimMotor::accelSteps() const { return std::max(amax, 1) * units::AccelStep; }

void SimMotor::goTo(std::int32_t target)
{
    xdest = std::clamp<std::int32_t>(target, -units::PositionMax, units::PositionMax);
    m_motion = Motion::Position;
}

void SimMotor::runAt(int speedRegister)
{
    vdest = std::clamp(speedRegister, -units::RegisterMax, units::RegisterMax);
    m_motion = Motion::Velocity;
}

void SimMotor::brake()
{
    // An idle motor at rest stays Idle, so braking it does not make it busy.
    if (m_motion != Motion::Idle || m_velocity != 0.0)
        m_motion = Motion::Brake;
}

void SimMotor::stopNow()
{
    m_velocity = 0.0;
    m_motion = Motion::Idle;
}

void SimMotor::home(int v1, int v2)
{
    m_homeSeek = std::clamp(v1, 1, units::RegisterMax);
    m_homeRelease = std::clamp(v2, 1, units::RegisterMax);
    // A motor already on the switch (position <= 0) skips the seek and backs off from rest.
    m_motion = homeSwitch() ? Motion::HomeRelease : Motion::HomeSeek;
    if (m_motion == Motion::HomeRelease)
        m_velocity = 0.0;
}

void SimMotor::clearPosition()
{
    m_position = 0.0;
}

void SimMotor::reset()
{
    *this = SimMotor{};
}

std::int32_t SimMotor::positionCounter() const
{
    const auto steps = static_cast<long long>(std::llround(m_position));
    // The counter is 24 bits wide and wraps.
    long long wrapped = steps & 0xFFFFFF;
    if (wrapped >= 0x800000)
        wrapped -= 0x1000000;
    return std::int32_t(wrapped);
}

int SimMotor::speedRegister() const
{
    const double reg = m_velocity / units::SpeedStep;
    return units::clampInt(std::llround(reg), -units::RegisterMax, units::RegisterMax);
}

// Changes the velocity toward `target` by at most the acceleration.
void SimMotor::rampTo(double target, double dt)
{
    // Example: with dv 10 and velocity 95 heading for 100, the gap of 5 fits, so velocity lands on
    // 100 exactly instead of overshooting.
    const double dv = accelSteps() * dt;
    if (std::fabs(target - m_velocity) <= dv)
        m_velocity = target;
    else
        m_velocity += target > m_velocity ? dv : -dv;
}

void SimMotor::tickPosition(double dt)
{
    const double d = double(xdest) - m_position;
    const double dist = std::fabs(d);
    const double dir = sign(d);
    const double along = m_velocity * dir;
    // Once it has arrived and is slow enough, the position snaps to the target and the motor goes
    // Idle.
    if (dist < 1e-9 && std::fabs(m_velocity) <= vminSteps()) {
        m_position = double(xdest);
        m_velocity = 0.0;
        m_motion = Motion::Idle;
        return;
    }
    const double a = accelSteps();
    const double vmn = vminSteps();
    if (along < 0.0) {
        // Moving away from the target: brake first, turn round below v_min.
        double v = -along - a * dt;
        if (v <= vmn)
            v = 0.0;
        m_velocity = -dir * v;
        m_position += m_velocity * dt;
        return;
    }
    // Fastest speed from which the ramp still stops at the target.
    const double allowed = std::sqrt(vmn * vmn + 2.0 * a * dist);
    double v = std::min({along + a * dt, vmaxSteps(), allowed});
    // Speed never drops by more than one tick's acceleration and never falls below vmin.
    v = std::max(v, along - a * dt);
    v = std::max(v, vmn);
    if (v <= 0.0)
        v = std::min(a * dt, vmaxSteps());
    const double step = v * dt;
    // A step that would reach or pass the target ends exactly on it.
    if (step >= dist) {
        m_position = double(xdest);
        m_velocity = 0.0;
        m_motion = Motion::Idle;
        return;
    }
    m_position += dir * step;
    m_velocity = dir * v;
}

void SimMotor::tick(double dt)
{
    switch (m_motion) {
    case Motion::Idle:
        m_velocity = 0.0;
        return;
    case Motion::Position:
        tickPosition(dt);
        return;
    case Motion::Velocity: {
        double target = vdest * units::SpeedStep;
        rampTo(target, dt);
        if (vdest == 0 && std::fabs(m_velocity) <= vminSteps()) {
            m_velocity = 0.0;
            m_motion = Motion::Idle;
        } else if (vdest != 0 && std::fabs(m_velocity) < vminSteps() && sign(m_velocity) == sign(target)) {
            m_velocity = sign(target) * vminSteps();
        }
        m_position += m_velocity * dt;
        return;
    }
    case Motion::Brake:
        rampTo(0.0, dt);
        if (std::fabs(m_velocity) <= vminSteps()) {
            m_velocity = 0.0;
            m_motion = Motion::Idle;
        }
        m_position += m_velocity * dt;
        return;
    case Motion::HomeSeek:
        // The seek heads toward negative positions, where the switch closes.
        rampTo(-m_homeSeek * units::SpeedStep, dt);
        m_position += m_velocity * dt;
        if (homeSwitch()) {
            // The switch closes: stop on it, then back off slowly.
            m_velocity = 0.0;
            m_motion = Motion::HomeRelease;
        }
        return;
    case Motion::HomeRelease:
        // The back-off runs at the release speed with no ramp. Leaving the switch makes that spot
        // position 0 and the target 0.
        m_velocity = m_homeRelease * units::SpeedStep;
        m_position += m_velocity * dt;
        if (!homeSwitch()) {
            m_velocity = 0.0;
            m_position = 0.0;
            xdest = 0;
            m_motion = Motion::Idle;
        }
        return;
    }
}

} // namespace kv512::motion
