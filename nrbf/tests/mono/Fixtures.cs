// Writes the reader's test streams with Mono's BinaryFormatter.
// Build and run (see make-fixtures.sh):
//   mcs -target:library -out:EKGCore.dll EKGCore.cs
//   mcs -r:EKGCore.dll -out:Fixtures.exe Fixtures.cs && mono Fixtures.exe OUTDIR
// The tests assert the values written here; change both together.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters;
using System.Runtime.Serialization.Formatters.Binary;
using EKGCore;

// Patient records exchanged with the controller app: no namespace, version 0.0.0.0.
[Serializable]
public class CharacterToLoad
{
    public string patientName;
    public string modelName;
    public string clothingOptions;
}

[Serializable]
public class CharactersToLoad
{
    public List<CharacterToLoad> _patients = new List<CharacterToLoad>();
}

[Serializable]
public class VitalsState
{
    public float HR;
    public int cardiacWaveId;
    public int respWaveId;
    public string ecgPrintOut;
    public int spo2Amp;
    public float RR;
    public float ETCo2;
    public float SaO2;
    public float dBP;
    public float sBP;
    public float temp;
    public float MAP;
    public float PPLAT;
    public string lungPressureWaveform;
    public string ventAlarm;
    public EKG.EKGDefinition ekgDefinition;
}

[Serializable]
public class ClinicalState
{
    public string animationName;
    public bool isBundle;
    public string HeartSound;
    public string LungSound;
    public string Skin;
    public string EyesOverlay;
    public VitalsState _vitalSigns;
}

[Serializable]
public class PatientClinicalStates
{
    public Dictionary<string, ClinicalState> _patientStates = new Dictionary<string, ClinicalState>();
}

namespace EKG
{
    [Serializable]
    public struct EKGPropertyDefinition
    {
        public string Name { get; set; }
        public double Value { get; set; }
    }

    [Serializable]
    public class EKGDefinition
    {
        public string Name { get; set; }
        public string Description { get; set; }
        public string Category { get; set; }
        public double Difficulty { get; set; }
        public List<EKGPropertyDefinition> Props { get; set; }
        public WaveDefinition wavedef { get; set; }
    }
}

// Shapes beyond the records themselves: enums, nested and generic types, structs from the
// other library in declared, boxed and list positions, a culture-aware comparer.
[Serializable] public enum Severity : byte { Low = 1, High = 200 }

[Serializable]
public class Outer
{
    [Serializable] public class Inner { public int x; }
    [Serializable] public struct Pair<T> { public T first; public T second; }
}

[Serializable] public class Holder<T> { public T item; public T[] more; }

[Serializable]
public struct Cmp : IComparable
{
    public int v;
    public string w;
    public int CompareTo(object o) { return 0; }
}

[Serializable]
public class Mixed
{
    public Severity severity = Severity.High;
    public DayOfWeek day = DayOfWeek.Friday;
    public object boxedEnum = Severity.Low;
    public string s1 = "shared";
    public string s2 = "shared";
    public IComparable comparable = new Cmp { v = 4, w = "shared" };
    public ValueType boxedStruct = new WavePropertyDefinition(1, null, 2, "Inline");
    public Outer.Inner inner = new Outer.Inner { x = 5 };
    public Outer.Pair<string> pair = new Outer.Pair<string> { first = "shared", second = null };
    public Holder<WavePropertyDefinition> holder = new Holder<WavePropertyDefinition> {
        item = new WavePropertyDefinition(null, 3, 4, "Held"),
        more = new WavePropertyDefinition[] { new WavePropertyDefinition(5, null, null, "More") }
    };
    public List<WavePropertyDefinition> structs = new List<WavePropertyDefinition> {
        new WavePropertyDefinition(6, 7, 8, "A"), new WavePropertyDefinition(null, null, null, "B")
    };
    public Dictionary<string, Severity> cultureCase =
        new Dictionary<string, Severity>(StringComparer.InvariantCultureIgnoreCase) { { "k", Severity.Low } };
    public double? nullable = 2.5;
    public double?[] nullables = { 1.5, null, -2 };
    public object[] mixed = { new Outer.Inner { x = 9 }, new WavePropertyDefinition(10, null, null, "Boxed"),
                              TimeSpan.FromSeconds(1), 'q', null };
    public decimal[] decimals = { 0.1m, -7m };
    public DateTime[] dates = { new DateTime(1999, 12, 31, 23, 59, 59, DateTimeKind.Local) };
}

// A struct of this library holding one of the other: the other library is first needed
// inside Nesting's member list.
[Serializable] public struct Wrap { public WavePropertyDefinition p; }

[Serializable]
public class Nesting
{
    public string before = "b";
    public Wrap wrap = new Wrap { p = new WavePropertyDefinition(null, null, 1, "Deep") };
}

// One member of every primitive type, then the same values boxed.
[Serializable]
public class Primitives
{
    public bool vBool = true;
    public byte vByte = 200;
    public char vChar = 'A';
    public char vCharWide = '\u20AC';
    public decimal vDecimal = -12345.6789m;
    public double vDouble = 3.141592653589793;
    public short vInt16 = -12345;
    public int vInt32 = -123456789;
    public long vInt64 = -1234567890123456789L;
    public sbyte vSByte = -100;
    public float vSingle = 1.5f;
    public TimeSpan vTimeSpan = new TimeSpan(1, 2, 3, 4, 5);
    public DateTime vDateTimeUtc = new DateTime(2024, 2, 29, 13, 14, 15, DateTimeKind.Utc);
    public DateTime vDateTimeUnspecified = new DateTime(2000, 1, 1, 0, 0, 0, DateTimeKind.Unspecified);
    public ushort vUInt16 = 65535;
    public uint vUInt32 = 4000000000u;
    public ulong vUInt64 = 18446744073709551615ul;
    public string vString = "Grüße, 世界";
    public string vEmpty = "";
    public string vLong = new string('x', 300);
    public string vNull = null;
    public double vNaN = double.NaN;
    public double vNegInf = double.NegativeInfinity;
    public object oInt = 42;
    public object oDouble = -0.25;
    public object oBool = false;
    public object oChar = 'z';
    public object oDecimal = 1.5m;
    public object oString = "boxed";
    public object oNull = null;
    public int? nInt = 7;
    public int? nIntNull = null;
    public double[] aDouble = { 1.0, -2.5, 1e300 };
    public int[] aInt = { 1, 2, 3, -4 };
    public byte[] aByte = { 0, 1, 254, 255 };
    public bool[] aBool = { true, false, true };
    public char[] aChar = { 'a', '\u00E9', '\u20AC' };
    public string[] aString = { "one", null, "three", "one" };
    public object[] aObject = { 1, "two", null, 3.0, null, null };
    public int[] aEmpty = new int[0];
}

[Serializable]
public class Node
{
    public string Name;
    public Node Next;
    public Node Other;
    public int[] Data;
}

[Serializable]
public class Arrays
{
    public int[][] jagged = { new int[] { 1, 2 }, null, new int[] { 3 } };
    public int[,] rect = { { 1, 2, 3 }, { 4, 5, 6 } };
    public string[,] rectString = { { "a", null }, { "c", "d" } };
    public Array offset = Array.CreateInstance(typeof(int), new int[] { 3 }, new int[] { 5 });
    public List<string> strings = new List<string> { "alpha", "beta" };
    public List<double> doubles = new List<double> { 0.5, 1.5, 2.5 };
    public List<int> emptyList = new List<int>();
    public Dictionary<int, string> byNumber = new Dictionary<int, string> { { 3, "three" }, { 1, "one" } };
    public Dictionary<string, double> emptyDict = new Dictionary<string, double>();
    public Dictionary<string, int> ignoreCase = new Dictionary<string, int>(StringComparer.OrdinalIgnoreCase) { { "Key", 9 } };
}

public static class Program
{
    static void Write(string dir, string name, object graph, FormatterTypeStyle style = FormatterTypeStyle.TypesAlways)
    {
        var f = new BinaryFormatter();
        f.TypeFormat = style;
        using (var s = File.Create(Path.Combine(dir, name)))
            f.Serialize(s, graph);
    }

    static WaveDefinition NormalSinus()
    {
        var w = new WaveDefinition();
        w.Name = "Normal Sinus";
        w.Description = "Regular sinus rhythm.";
        w.Category = "Sinus";
        w.Difficulty = 1.0;
        w.Props = new WavePropertyDefinition[] {
            new WavePropertyDefinition(79, 60, 100, "Rate"),
            new WavePropertyDefinition(null, 0, 250, "Pr"),
            new WavePropertyDefinition(0.13, null, null, "Irregularity"),
            new WavePropertyDefinition(null, null, null, "Rate"),
        };
        return w;
    }

    static EKG.EKGDefinition Ekg()
    {
        var d = new EKG.EKGDefinition();
        d.Name = "Sinus Tachycardia";
        d.Description = "Fast";
        d.Category = "Sinus";
        d.Difficulty = 2.0;
        d.Props = new List<EKG.EKGPropertyDefinition>();
        d.Props.Add(new EKG.EKGPropertyDefinition { Name = "Rate", Value = 130 });
        d.Props.Add(new EKG.EKGPropertyDefinition { Name = "Pr", Value = 120 });
        d.Props.Add(new EKG.EKGPropertyDefinition { Name = "Qrs", Value = 90 });
        d.wavedef = NormalSinus();
        return d;
    }

    static ClinicalState State(string anim, float hr, EKG.EKGDefinition ekg)
    {
        var v = new VitalsState {
            HR = hr, cardiacWaveId = 3, respWaveId = 11, ecgPrintOut = "Sinus", spo2Amp = 80,
            RR = 16, ETCo2 = 35.5f, SaO2 = 97, dBP = 80, sBP = 120, temp = 98.8f, MAP = 12, PPLAT = 20,
            lungPressureWaveform = "Normal", ventAlarm = "", ekgDefinition = ekg
        };
        return new ClinicalState {
            animationName = anim, isBundle = false, HeartSound = "Normal", LungSound = "Clear",
            Skin = "Pink", EyesOverlay = null, _vitalSigns = v
        };
    }

    public static void Main(string[] args)
    {
        string dir = args.Length > 0 ? args[0] : ".";

        Write(dir, "wave_normal_sinus.bin", NormalSinus());
        var empty = new WaveDefinition();
        empty.Name = "Empty";
        Write(dir, "wave_empty.bin", empty);

        Write(dir, "primitives.bin", new Primitives());

        // Null runs of every encoding: single, under 256, exactly 256, long.
        var nulls = new object[1 + 1 + 1 + 2 + 1 + 255 + 1 + 256 + 1 + 70000 + 1];
        int i = 0;
        nulls[i++] = "start"; i += 1; nulls[i++] = "a"; i += 2; nulls[i++] = "b"; i += 255;
        nulls[i++] = "c"; i += 256; nulls[i++] = "d"; i += 70000; nulls[i++] = "end";
        Write(dir, "nulls.bin", nulls);

        // Shared nodes and a cycle: a -> b -> c -> a, a.Other = c, b.Other = b, shared array.
        var shared = new int[] { 7, 8 };
        var a = new Node { Name = "a", Data = shared };
        var b = new Node { Name = "b", Data = shared };
        var c = new Node { Name = "c" };
        a.Next = b; b.Next = c; c.Next = a; a.Other = c; b.Other = b;
        Write(dir, "graph_cycle.bin", a);

        Write(dir, "arrays.bin", new Arrays());

        var chars = new CharactersToLoad();
        chars._patients.Add(new CharacterToLoad { patientName = "John Doe", modelName = "Male01-TAH", clothingOptions = "T1" });
        chars._patients.Add(new CharacterToLoad { patientName = "Baby Jane", modelName = "Infant-B", clothingOptions = "B0" });
        chars._patients.Add(new CharacterToLoad { patientName = "Ann Smith", modelName = "Female02-TAH", clothingOptions = "T2" });
        Write(dir, "characters_to_load.bin", chars);
        Write(dir, "characters_to_load_untyped.bin", chars, FormatterTypeStyle.TypesWhenNeeded);

        var states = new PatientClinicalStates();
        var ekg = Ekg();
        states._patientStates["John Doe"] = State("Adult_Idle", 130, ekg);
        states._patientStates["Baby Jane"] = State("Baby_Dead", 0, null);
        states._patientStates["Ann Smith"] = State("Adult_Breathing", 72.5f, ekg);
        Write(dir, "patient_clinical_states.bin", states);
        Write(dir, "patient_clinical_states_untyped.bin", states, FormatterTypeStyle.TypesWhenNeeded);

        Write(dir, "string_root.bin", "just a string");

        Write(dir, "mixed.bin", new Mixed());
        Write(dir, "mixed_untyped.bin", new Mixed(), FormatterTypeStyle.TypesWhenNeeded);
        Write(dir, "library_in_members.bin", new Nesting());
        // Objects of two libraries as the elements of an object array at the root.
        Write(dir, "objects_root.bin", new object[] {
            new WavePropertyDefinition(1, 2, 3, "X"), new CharacterToLoad { patientName = "P" }, new WaveDefinition() });
        // Buckets grown twice by adding: the bucket count the writer must reproduce.
        var grown = new Dictionary<int, int>();
        for (int k = 0; k < 8; ++k) grown.Add(k * 10, k);
        Write(dir, "dictionary_grown.bin", grown);
        // Two dictionaries with the default comparer share that one comparer object.
        Write(dir, "dictionaries_shared_comparer.bin", new object[] {
            new Dictionary<string, int> { { "a", 1 } }, new Dictionary<string, int> { { "b", 2 } } });
    }
}
