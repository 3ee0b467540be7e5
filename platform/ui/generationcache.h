// A bounded cache in two generations, keyed by byte strings: a hit in the
// older generation moves to the newer; when the newer is full it becomes the
// older and the older is dropped. What was used since the last turn stays,
// whatever the pattern, and at most twice nGeneration values are held.
// pfnDrop, when given, releases each value dropped. One thread only.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

template <class V> class CGenerationCache
{
public:
    explicit CGenerationCache(size_t nGeneration, void (*pfnDrop)(V &) = nullptr)
        : m_nGeneration(nGeneration), m_pfnDrop(pfnDrop)
    {
    }
    CGenerationCache(const CGenerationCache &) = delete;
    CGenerationCache &operator=(const CGenerationCache &) = delete;
    ~CGenerationCache()
    {
        Drop(m_mapNew);
        Drop(m_mapOld);
    }

    // The value kept under strKey, or NULL; valid until the next Add.
    V *Find(const std::string &strKey)
    {
        auto it = m_mapNew.find(strKey);
        if (it != m_mapNew.end())
            return &it->second;
        auto itOld = m_mapOld.find(strKey);
        if (itOld == m_mapOld.end())
            return nullptr;
        auto node = m_mapOld.extract(itOld);
        return &Add(std::move(node.key()), node.mapped());
    }

    // Keeps value under strKey, which no generation holds; valid until the
    // next Add.
    V &Add(std::string &&strKey, const V &value)
    {
        if (m_mapNew.size() >= m_nGeneration)
        {
            Drop(m_mapOld);
            m_mapOld.swap(m_mapNew);
        }
        return m_mapNew.emplace(std::move(strKey), value).first->second;
    }

private:
    typedef std::unordered_map<std::string, V> MAP;

    void Drop(MAP &map)
    {
        if (m_pfnDrop != nullptr)
        {
            for (auto &entry : map)
                m_pfnDrop(entry.second);
        }
        map.clear();
    }

    size_t m_nGeneration;
    void (*m_pfnDrop)(V &);
    MAP m_mapNew;
    MAP m_mapOld;
};
