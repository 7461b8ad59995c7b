#pragma once

#include <cstdint>

namespace kv512::motion {

// One stepper axis as the indexer's motion chip drives it: registers in the
// chip's units (see Units.h), position in microsteps, velocity in
// microsteps per second, advanced in fixed time steps.
class SimMotor
{
public:
    enum class Motion { Idle, Position, Velocity, Brake, HomeSeek, HomeRelease };

    // Registers, as the direct commands and the program set them.
    int vmin = 1;      // 1 .. 2047
    int vmax = 100;    // 1 .. 2047
    int amax = 1;      // 1 .. 2047
    int mode = 0;      // 0 ramp, 1 soft, 2 velocity: kept and reported only
    int vdest = 0;     // -2047 .. 2047
    std::int32_t xdest = 0;

    // Set by the drv command; used to turn program speeds into registers.
    int division = 8;
    int stepsPerRev = 200;
    bool leftSensor = false;
    bool rightSensor = false;

    void goTo(std::int32_t target);
    void runAt(int speedRegister);
    void brake();
    void stopNow();
    // Seeks the home switch at speed register v1, backs off it at v2 and
    // calls that spot position 0. The switch is closed at positions <= 0.
    void home(int v1, int v2);
    void clearPosition();
    void reset();

    void tick(double seconds);

    Motion motion() const { return m_motion; }
    bool busy() const { return m_motion != Motion::Idle; }
    double position() const { return m_position; }
    double velocity() const { return m_velocity; }
    // Position as the 24-bit counter reports it.
    std::int32_t positionCounter() const;
    // Velocity as the 12-bit speed register reads it.
    int speedRegister() const;
    bool homeSwitch() const { return m_position <= 0.0; }

    // Same registers, settings and motion, to the last bit.
    bool operator==(const SimMotor &) const = default;

private:
    double vminSteps() const;
    double vmaxSteps() const;
    double accelSteps() const;
    void rampTo(double target, double dt);
    void tickPosition(double dt);

    Motion m_motion = Motion::Idle;
    double m_position = 0.0;
    double m_velocity = 0.0;
    int m_homeSeek = 1;
    int m_homeRelease = 1;
};

} // namespace kv512::motion
