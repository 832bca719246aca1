// Stand-in for the engine's serialisable rhythm records: same names, same member
// shapes (value types, auto-properties, nullable doubles), assembly "EKGCore" 1.0.0.0.
// Build: mcs -target:library -out:EKGCore.dll EKGCore.cs
using System;
using System.Reflection;

[assembly: AssemblyVersion("1.0.0.0")]

namespace EKGCore
{
    [Serializable]
    public struct WavePropertyDefinition
    {
        public WavePropertyDefinition(double? value, double? min, double? max, string name)
        {
            Value = value;
            Min = min;
            Max = max;
            Name = name;
        }

        public double? Value { get; set; }
        public double? Min { get; set; }
        public double? Max { get; set; }
        public string Name { get; set; }
    }

    [Serializable]
    public struct WaveDefinition
    {
        public string Name { get; set; }
        public string Description { get; set; }
        public string Category { get; set; }
        public double Difficulty { get; set; }
        public WavePropertyDefinition[] Props { get; set; }
    }
}
